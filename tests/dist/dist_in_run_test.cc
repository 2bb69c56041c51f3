// Distribution texts inside real runs of the TARQ plug-in: what the kernel
// records when a text cannot be loaded, falls back to a constant, or names
// a data file that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {

cellsim::RunResults run_with_interarrival(const std::string& text) {
    cellsim::Scenario sc = cellsim::load_scenario(std::string(CELLSIM_TEST_FIXTURES) + "/tarq_tiny.toml");
    cellsim::set_path(sc, "net.source.Call Interarrival Time", cellsim::Value{text});
    return cellsim::run_simulation(sc, cellsim::RunOptions{});
}

std::vector<cellsim::MessageRecord> of_kind(const cellsim::RunResults& r, const std::string& kind) {
    std::vector<cellsim::MessageRecord> out;
    for (const auto& m : r.messages)
        if (m.kind == kind) out.push_back(m);
    return out;
}

TEST(DistInRun, UnloadableTextEndsTheRunWithTheLoadersLines) {
    cellsim::RunResults r = run_with_interarrival("exponential (mean)");
    EXPECT_EQ(r.status, cellsim::RunStatus::Ended);
    auto ends = of_kind(r, "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].lines, (std::vector<std::string>{"Error loading distribution \"exponential (mean)\"",
                                                       "Please check the input string ....."}));
}

TEST(DistInRun, UnknownNameRunsOnAConstantWithItsMessage) {
    cellsim::RunResults r = run_with_interarrival("no_such_dist (10, 2)");
    EXPECT_EQ(r.status, cellsim::RunStatus::Completed);
    auto messages = of_kind(r, "message");
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].lines,
              (std::vector<std::string>{"Unable to load specified distribution \"no_such_dist (10.00, 2.00)\".",
                                        "Loading a \"constant (10.00)\" distribution instead."}));
}

// The library's cache follows the kernel's run id: a handle made in one
// run is not handed out in the next, so each run loads the text afresh and
// says again that it falls back to a constant.
TEST(DistInRun, EveryRunOfAProcessGetsItsOwnConstantFallbackMessage) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        cellsim::RunResults r = run_with_interarrival("no_such_dist (10, 2)");
        EXPECT_EQ(r.status, cellsim::RunStatus::Completed);
        auto messages = of_kind(r, "message");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].lines[0], "Unable to load specified distribution \"no_such_dist (10.00, 2.00)\".");
        // Drawn from the fallback constant: calls at 10, 20, 30 s.
        for (const auto& s : r.scalars) {
            if (s.module == "net.queue" && s.name == "Input Stream 0.Packets Received (packets)") {
                EXPECT_EQ(s.value, 3);
            }
        }
    }
}

TEST(DistInRun, UnreadableDataFileWarnsThenEndsTheRunAtTheFirstDraw) {
    const std::string path = "/nonexistent-dir/gaps.txt";
    cellsim::RunResults r = run_with_interarrival("scripted " + path);
    EXPECT_EQ(r.status, cellsim::RunStatus::Ended);
    auto warnings = of_kind(r, "warning");
    ASSERT_EQ(warnings.size(), 1u);
    ASSERT_EQ(warnings[0].lines.size(), 3u);
    EXPECT_EQ(warnings[0].lines[0],
              "Unable to read file: \"" + path + "\". Please check the name of the file you entered");
    auto ends = of_kind(r, "end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].lines[0].find(path), std::string::npos) << ends[0].lines[0];
}

}  // namespace
