// Plain names cover the whole run and "<name> (window)" the window, through
// the real binary: a metric mixing the two is refused wherever a warm-up
// makes them differ (run, sweep, results --metric-expr), and a warm-up of 0
// records the whole run as the window, so windowed metrics have values at
// every point of a sweep over the warm-up.
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "run_cellsim.h"

using namespace cellsim_test;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;
const std::string mixed = fixtures + "/mixed_windows.toml";

// The export's rows as run -> "module:metric" -> value.
std::map<std::string, std::map<std::string, double>> exported(const std::string& csv, size_t params) {
    std::map<std::string, std::map<std::string, double>> out;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
        const size_t m = 3 + params;  // run, parameters, replication, seed, module, metric, value
        if (cells.size() != m + 3) continue;
        out[cells[0]][cells[m] + ":" + cells[m + 1]] = std::stod(cells[m + 2]);
    }
    return out;
}

}  // namespace

TEST(WindowNames, AMetricMixingTheWindowWithTheWholeRunIsAScenarioErrorUnderAWarmUp) {
    const std::string dir = fresh_dir("window_names_mixed");
    const std::string named =
        "metric \"blocking\" mixes {net.queue:Input Stream 0.Packets Received (packets) "
        "(window)} (over the window, from the warm-up on) with {net.queue:newcall_drop} "
        "(over the whole run)";
    auto run = run_cellsim({"run", mixed, "--out", dir + "/run.db", "--console", "none"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("mixed_windows.toml:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/run.db"));  // nothing written

    // A warm-up of 0: the window is the whole run, the metric is sound.
    auto whole = run_cellsim({"run", mixed, "--warmup", "0", "--out", dir + "/run.db", "--console", "none"});
    EXPECT_EQ(whole.status, 0) << whole.err;

    // A sweep refuses as soon as one point has a warm-up.
    auto sweep = run_cellsim(
        {"sweep", mixed, "--warmup", "0", "--vary", "simulation.warmup=0,10", "--out", dir + "/sweep.db", "--quiet"});
    EXPECT_EQ(sweep.status, 2) << sweep.err;
    EXPECT_NE(sweep.err.find(named), std::string::npos) << sweep.err;
    auto at_zero = run_cellsim({"sweep", mixed, "--vary", "simulation.warmup=0", "--out", dir + "/zero.db", "--quiet"});
    EXPECT_EQ(at_zero.status, 0) << at_zero.err;

    // --metric-expr over stored runs: refused over runs with a warm-up.
    auto warm = run_cellsim({"run", fixtures + "/tarq_tiny.toml", "--warmup", "10", "--out", dir + "/warm.db",
                             "--console", "none", "--quiet"});
    ASSERT_EQ(warm.status, 0) << warm.err;
    const std::string expr = "share=newcall_drop / {Input Stream 0.Packets Received (packets) (window)}";
    auto refused = run_cellsim({"results", dir + "/warm.db", "--metric-expr", expr});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("metric \"share\" mixes {Input Stream 0.Packets Received (packets) (window)}"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("{newcall_drop}"), std::string::npos) << refused.err;
    auto exported_too = run_cellsim({"export", dir + "/warm.db", "--metric-expr", expr});
    EXPECT_EQ(exported_too.status, 2) << exported_too.err;
    auto over_zero = run_cellsim({"results", dir + "/run.db", "--metric-expr", expr, "--metric", "share"});
    EXPECT_EQ(over_zero.status, 0) << over_zero.err;
}

TEST(WindowNames, AWarmUpOfZeroRecordsTheWholeRunAsTheWindow) {
    // The default scenario over warm-ups 0 and 1000, without a series (nor
    // [counters]): both points have their windowed blocking probability,
    // the window of warm-up 0 being the whole run.
    const std::string dir = fresh_dir("window_names_zero");
    auto sweep = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--set",
                              "simulation.duration=3000", "--set", "simulation.series_interval=0", "--vary",
                              "simulation.warmup=0,1000", "--reps", "2", "--out", dir + "/c.db", "--quiet"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    auto results = run_cellsim({"results", dir + "/c.db", "--metric", "blocking probability"});
    ASSERT_EQ(results.status, 0) << results.err;
    EXPECT_EQ(results.out.find("nan"), std::string::npos) << results.out;
    int points = 0;  // each point's row: n = 2
    std::istringstream lines(results.out);
    for (std::string l; std::getline(lines, l);)
        if ((l.starts_with("0 ") || l.starts_with("1000 ")) &&
            l.find("blocking probability  2  0.") != std::string::npos)
            ++points;
    EXPECT_EQ(points, 2) << results.out;

    auto e = run_cellsim({"export", dir + "/c.db", "--format", "csv"});
    ASSERT_EQ(e.status, 0) << e.err;
    const auto runs = exported(e.out, 1);
    ASSERT_EQ(runs.size(), 4u) << e.out;
    for (const auto& [run, v] : runs) {
        SCOPED_TRACE("run " + run);
        const double warmup = v.at("simulation:warm-up (s)");
        const double drops = v.at("net.queue:newcall_drop (window)");
        const double calls = v.at("net.queue:Input Stream 0.Packets Received (packets) (window)");
        EXPECT_EQ(v.at("metrics:blocking probability"), drops / calls);
        // The calls the source generated: all of them under the plain name,
        // those from the warm-up on under the windowed one.
        EXPECT_EQ(v.at("net.queue:Input Stream 0.Packets Received (packets)"),
                  v.at("net.source:Output Stream 0.Packets Sent (packets)"));
        if (warmup == 0) {
            EXPECT_EQ(drops, v.at("net.queue:newcall_drop"));
            EXPECT_EQ(calls, v.at("net.queue:Input Stream 0.Packets Received (packets)"));
        } else {
            EXPECT_EQ(warmup, 1000);
            EXPECT_LT(calls, v.at("net.queue:Input Stream 0.Packets Received (packets)"));
        }
    }
}
