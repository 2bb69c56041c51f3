// A scenario file through the loader and the kernel together.
#include <gtest/gtest.h>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

// Loads core_link.toml, runs it and compares the whole interrupt sequence, one probe scalar and
// the packet accounts, so loader and kernel are checked as one path.
TEST(CoreScenarioFile, LinkStageScenarioRunsAsWritten) {
    Scenario sc = load_scenario(std::string(CELLSIM_TEST_FIXTURES) + "/core_link.toml");
    // Overrides the model directories taken from the file, so the probe library is looked up among
    // the test plugins.
    sc.sim.model_dirs = {test_plugin_dir()};
    RunResults r = run_simulation(sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    EXPECT_EQ(interrupts(r),
              (std::vector<std::string>{"a.tx 0 0 -1 @0", "b.rx 0 0 -1 @0", "a.tx 1 1 -1 @1", "a.tx 1 1 -1 @2",
                                        "b.rx 4 0 0 @7.5", "b.rx 4 0 0 @8.5", "a.tx 9 0 -1 @20", "b.rx 9 0 -1 @20"}));
    EXPECT_EQ(scalar(r, "b.rx", "geti remain"), 7);
    EXPECT_EQ(r.packets_created, 2u);
    EXPECT_EQ(r.packets_destroyed, 2u);
    // Two packets created and two destroyed must leave none alive.
    EXPECT_TRUE(r.packets_alive.empty());
    EXPECT_EQ(scalar(r, "a.tx", "Output Stream 0.Packets Sent (packets)"), 2);
    EXPECT_EQ(scalar(r, "b.rx", "Input Stream 0.Packets Received (packets)"), 2);
}
