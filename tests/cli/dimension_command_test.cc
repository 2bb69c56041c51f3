// `cellsim dimension` through the real binary: the shipped load campaign
// at shorter runs, its bad inputs and impossible targets (each a message
// naming what is wrong and its status), and a dimensioning interrupted in
// its second stage that resumes to the root of an uninterrupted one.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "json_check.h"
#include "run_cellsim.h"

using namespace cellsim_test;

namespace {

const std::string load_scenario_file = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

// The shipped campaign at runs of 12000 s (warm-up 4000 s): a few seconds.
std::vector<std::string> dimension_args(const std::string& db, std::vector<std::string> extra,
                                        const std::string& param = "load") {
    std::vector<std::string> a{
        "dimension", load_scenario_file,       "--param", param, "--set", "simulation.duration=12000",
        "--set",     "simulation.warmup=4000", "--out",   db,    "-j",    "2"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

double json_field(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\": ([-0-9.eE+]+|null)");
    if (!std::regex_search(json, m, re) || m[1] == "null") return NAN;
    return std::stod(m[1]);
}

}  // namespace

// Every way the question can be wrong, with the status scripts test: 2 for
// the command line or scenario, 1 for a root the range does not hold.
TEST(DimensionCommand, ErrorsNameTheCauseWithTheirStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int status;
        const char* says;
        const char* param = "load";
    } cases[] = {
        {"misspelt metric", {"--target", "blocking probabilty<=0.02"}, 2, "did you mean"},
        {"no comparison", {"--target", "blocking probability=0.02"}, 2, "no <= or >="},
        {"bad value", {"--target", "blocking probability<=two"}, 2, "\"two\" is not a number"},
        {"bad range", {"--target", "blocking probability<=0.02", "--range", "90,60"}, 2, "LO below HI"},
        {"no precision", {"--target", "blocking probability<=0.02", "--precision", "0"}, 2, "positive number"},
        {"text parameter",
         {"--target", "blocking probability<=0.02", "--range", "1,2"},
         2,
         "is not a number",
         "net.source.Packet Format"},
        {"another parameter varied",
         {"--target", "blocking probability<=0.02", "--range", "1,2"},
         2,
         "also varies 'load'",
         "simulation.warmup"},
        {"met nowhere", {"--target", "blocking probability<=0.0001", "--range", "60,90"}, 1, "met nowhere"},
        {"met everywhere", {"--target", "blocking probability<=0.5", "--range", "60,90"}, 1, "met everywhere"},
        {"not monotone", {"--target", "blocking probability>=0.02", "--range", "60,90"}, 1, "not monotone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(std::string("dimension_") + std::to_string(&c - cases));
        const Outcome o = run_cellsim(dimension_args(dir + "/d.db", c.extra, c.param), in_dir(dir));
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    // A misspelt parameter is refused at its name.
    const std::string dir = fresh_dir("dimension_param");
    Outcome o = run_cellsim({"dimension", load_scenario_file, "--param", "lood", "--target",
                             "blocking probability<=0.02", "--range", "60,90", "--out", dir + "/d.db"},
                            in_dir(dir));
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("lood"), std::string::npos) << o.err;
}

// Interrupted once its first stage has run, the same command resumes from
// the database and ends at the root of an uninterrupted run, digit for
// digit; the JSON has every key and the theory's root lies in the range.
TEST(DimensionCommand, ResumedAfterAnInterruptGivesTheSameRoot) {
    const std::string dir = fresh_dir("dimension_resume");
    const std::vector<std::string> target{"--target", "blocking probability<=0.02", "--precision", "0.5", "--json"};
    const Outcome whole = run_cellsim(dimension_args(dir + "/whole.db", target), in_dir(dir));
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_TRUE(JsonCheck::valid(whole.out)) << whole.out;
    for (const char* key : {"param", "root", "low", "high", "level", "runs", "theory_root"})
        EXPECT_NE(whole.out.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    const double root = json_field(whole.out, "root"), low = json_field(whole.out, "low"),
                 high = json_field(whole.out, "high"), theory = json_field(whole.out, "theory_root");
    EXPECT_LE(low, root);
    EXPECT_LE(root, high);
    EXPECT_LE((high - low) / 2, 0.5);
    EXPECT_GT(theory, 56.25);
    EXPECT_LT(theory, 93.75);

    RunSpec stop = in_dir(dir);
    stop.interrupt_when_err = "replications: root";  // the first stage's line
    const Outcome cut = run_cellsim(dimension_args(dir + "/cut.db", target), stop);
    ASSERT_EQ(cut.status, 130) << cut.err;
    EXPECT_NE(cut.err.find("the same command resumes"), std::string::npos) << cut.err;
    const Outcome resumed = run_cellsim(dimension_args(dir + "/cut.db", target), in_dir(dir));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, std::regex_replace(whole.out, std::regex("whole\\.db"), "cut.db"));

    // `results` reads the file like any campaign's.
    const Outcome results = run_cellsim({"results", dir + "/cut.db", "--metric", "blocking probability"}, in_dir(dir));
    EXPECT_EQ(results.status, 0) << results.err;
    EXPECT_NE(results.out.find("load"), std::string::npos) << results.out;
}

// The capacity curve: one root per value of another parameter, each from a
// database of its own, the same as dimensioning at that value alone.
TEST(DimensionCommand, CurveGivesTheRootAtEachValue) {
    const std::string dir = fresh_dir("dimension_curve");
    const std::vector<std::string> target{"--target", "blocking probability<=0.02", "--precision", "1", "--json"};
    std::vector<std::string> curve_args = dimension_args(dir + "/curve.db", target);
    curve_args.insert(curve_args.end(), {"--vary", "net.queue.Handover Time=exponential (150),exponential (600)"});
    const Outcome curve = run_cellsim(curve_args, in_dir(dir));
    ASSERT_EQ(curve.status, 0) << curve.err;
    ASSERT_TRUE(JsonCheck::valid(curve.out)) << curve.out;
    EXPECT_NE(curve.out.find("\"vary\": \"net.queue.Handover Time\""), std::string::npos) << curve.out;
    EXPECT_NE(curve.out.find("curve-2.db"), std::string::npos) << curve.out;

    std::vector<std::string> one_args = dimension_args(dir + "/one.db", target);
    one_args.insert(one_args.end(), {"--set", "net.queue.Handover Time=exponential (600)"});
    const Outcome one = run_cellsim(one_args, in_dir(dir));
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string second = curve.out.substr(curve.out.find("exponential (600)"));
    EXPECT_EQ(json_field(second, "root"), json_field(one.out, "root")) << curve.out << one.out;
    EXPECT_EQ(json_field(second, "theory_root"), json_field(one.out, "theory_root"));
    // Shorter stays mean more handovers per call: the curve moves.
    EXPECT_NE(json_field(curve.out, "root"), json_field(one.out, "root"));
}
