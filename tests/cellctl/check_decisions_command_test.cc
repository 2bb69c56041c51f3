// `cellsim run --check-decisions` and `sweep --check-decisions` through
// the real binary, on the shipped TARQ library and on a test plug-in of
// the same parts whose certified decision answers wrongly
// (wrong_fast_route.cc): the check ends the run at the first difference,
// both answers printed, with status 1; without it the wrong route goes
// unnoticed.
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "run_cellsim.h"

namespace {

using cellsim_test::fresh_dir;
using cellsim_test::read_file;
using cellsim_test::run_cellsim;

// The shipped default scenario in `dir`, run by `library` (found in the
// test plug-in directory too), with its packet format beside it.
std::string scenario_in(const std::string& dir, const std::string& library) {
    const std::string scenarios = CELLSIM_SCENARIOS;
    std::string text = read_file(scenarios + "/tarq.toml");
    const std::string shipped = "libraries = [\"TARQ_subnet-scenario1\"]";
    const size_t at = text.find(shipped);
    EXPECT_NE(at, std::string::npos) << "the default scenario names its library otherwise";
    text.replace(at, shipped.size(),
                 "libraries = [\"" + library + "\"]\nmodel_dirs = [\"" + CELLSIM_TEST_PLUGIN_DIR + "\"]");
    std::ofstream(dir + "/tarq.toml") << text;
    std::ofstream(dir + "/call.pkformat.toml") << read_file(scenarios + "/call.pkformat.toml");
    return dir + "/tarq.toml";
}

const std::vector<std::string> short_run = {
    "--set", "simulation.duration=3000", "--set", "simulation.warmup=500", "--console", "none", "--quiet"};

std::vector<std::string> run_args(const std::string& scenario, const std::string& out, bool check) {
    std::vector<std::string> a = {"run", scenario, "--out", out};
    a.insert(a.end(), short_run.begin(), short_run.end());
    if (check) a.push_back("--check-decisions");
    return a;
}

TEST(CheckDecisionsCommand, AWrongFastRouteEndsTheCheckedRunWithBothAnswers) {
    const std::string dir = fresh_dir("check_wrong");
    const std::string scenario = scenario_in(dir, "TARQ_wrong_fast_route");

    const auto checked = run_cellsim(run_args(scenario, dir + "/checked.db", true));
    EXPECT_EQ(checked.status, 1) << checked.err;
    const std::string both = checked.out + checked.err;
    EXPECT_NE(both.find("an admission decision differs from the exact one"), std::string::npos) << both;
    // The first cells are nearly empty: the exact solver accepts them.
    EXPECT_TRUE(std::regex_search(both, std::regex("\\d+ calls \\(\\d+ of the other class\\): certified rejects, "
                                                   "exact accepts")))
        << both;

    // Unchecked, the wrong answers pass unnoticed.
    const auto unchecked = run_cellsim(run_args(scenario, dir + "/unchecked.db", false));
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
}

TEST(CheckDecisionsCommand, TheShippedRoutesPassTheCheck) {
    const std::string dir = fresh_dir("check_shipped");
    const std::string scenario = scenario_in(dir, "TARQ_subnet-scenario1");
    const auto checked = run_cellsim(run_args(scenario, dir + "/checked.db", true));
    EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST(CheckDecisionsCommand, SweepChecksEveryRun) {
    const std::string dir = fresh_dir("check_sweep");
    for (const char* library : {"TARQ_wrong_fast_route", "TARQ_subnet-scenario1"}) {
        const std::string scenario = scenario_in(dir, library);
        const std::string db = dir + "/" + library + ".db";
        const auto sweep = run_cellsim({"sweep", scenario, "--out", db, "--reps", "2", "--set",
                                        "simulation.duration=3000", "--set", "simulation.warmup=500",
                                        "--check-decisions", "--quiet"});
        EXPECT_EQ(sweep.status, library[5] == 'w' ? 1 : 0) << library << ": " << sweep.err;
    }
}

}  // namespace
