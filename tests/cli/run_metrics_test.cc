// cellsim run and the scenario's derived metrics: computed from the run's
// own scalars, stored marked as derived, shown in the table and the JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "cellsim/results_db.h"
#include "run_cellsim.h"

using namespace cellsim_test;

namespace {

// The derived flag is part of the match, so a metric and a run's own scalar of the same name are
// told apart. The first matching row wins.
std::optional<double> scalar(const std::vector<cellsim::ScalarRow>& rows, const std::string& module,
                             const std::string& name, bool derived) {
    for (const auto& r : rows)
        if (r.module == module && r.name == name && r.derived == derived) return r.value;
    // No value, instead of 0, lets a test tell a missing row from a stored zero.
    return std::nullopt;
}

// The default scenario with its [metrics] section replaced by `metrics`.
std::string scenario_with_metrics(const std::string& dir, const std::string& metrics) {
    std::ifstream in(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The cut drops everything from the heading to the end of the file, so a section placed after
    // [metrics] would be lost too.
    text = text.substr(0, text.find("[metrics]"));
    std::string path = dir + "/tarq.toml";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command reads it.
    std::ofstream(path) << text << "[metrics]\n" << metrics << "\n";
    // copy_file fails when the target exists, so each call needs a directory of its own.
    std::filesystem::copy_file(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/call.pkformat.toml",
                               dir + "/call.pkformat.toml");
    return path;
}

}  // namespace

TEST(RunMetrics, DefaultScenarioStoresBlockingProbabilityAsDerived) {
    std::string dir = fresh_dir("metrics_default");
    Outcome r = run_cellsim({"run", "--duration", "600", "--warmup", "0", "--out", "m.db"}, in_dir(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("blocking probability"), std::string::npos) << r.err;

    auto rows = cellsim::ResultsDb(dir + "/m.db").read_scalars(1);
    auto drops = scalar(rows, "net.queue", "newcall_drop", false);
    auto calls = scalar(rows, "net.queue", "Input Stream 0.Packets Received (packets)", false);
    auto blocking = scalar(rows, "metrics", "blocking probability", true);
    // The optionals are dereferenced below, so a missing scalar has to stop the test here.
    ASSERT_TRUE(drops && calls && blocking);
    ASSERT_GT(*calls, 0);
    // The expected ratio is worked out again from the stored scalars: 3 drops in 60 calls would
    // give 0.05.
    EXPECT_DOUBLE_EQ(*blocking, *drops / *calls);
}

TEST(RunMetrics, JsonListsMetricsAndBadExpressionIsAScenarioError) {
    std::string dir = fresh_dir("metrics_json");
    std::string good = scenario_with_metrics(dir, "\"twice the drops\" = \"2 * {net.queue:newcall_drop}\"");
    Outcome r = run_cellsim({"run", good, "--duration", "300", "--warmup", "0", "--json", "--out", "j.db"},
                            in_dir(dir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"twice the drops\", \"value\": "), std::string::npos) << r.out;

    std::string bad_dir = fresh_dir("metrics_bad");
    // The value is a well-formed TOML string, so only the unclosed parenthesis in the expression
    // can be refused.
    std::string bad = scenario_with_metrics(bad_dir, "\"broken\" = \"2 * (\"");
    Outcome b = run_cellsim({"run", bad, "--duration", "300", "--warmup", "0", "--out", "b.db"}, in_dir(bad_dir));
    EXPECT_EQ(b.status, 2) << b.err;
    EXPECT_NE(b.err.find("broken"), std::string::npos) << b.err;
}
