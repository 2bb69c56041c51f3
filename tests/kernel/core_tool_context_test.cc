// The tool context (a run with no network for `cellsim dist` and the like)
// and the run id a library's caches follow across the runs of a process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cellsim/tool_context.h"
#include "core_test_helpers.h"
#include "kernel/api/kernel_api.h"

namespace cellsim::testing {
namespace {

// Calls the kernel API directly, first under a ToolContext and then beside full runs, to check
// that both record messages, draw random numbers and number their runs in the same way. A
// ToolContext is active from construction to destruction, and the prim_ calls in between act on
// it. Since no second context or run may exist meanwhile, tests that need several put each one in
// its own block. The last test follows the run id through runs, a context and a refused scenario.
std::vector<double> uniforms(int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(prim_dist_uniform(1.0));
    return out;
}

TEST(CoreToolContext, MessagesWarningsAndEndAreRecordedWithTheirKinds) {
    ToolContext context(1);
    EXPECT_FALSE(context.ended());
    prim_sim_message("first line", "second line");
    // The closing null ends the lines and is not recorded itself.
    prim_prg_odb_print_minor("minor 1", "minor 2", "minor 3", static_cast<const char*>(nullptr));
    prim_prg_odb_print_major("major", static_cast<const char*>(nullptr));
    EXPECT_FALSE(context.ended());
    // Here a null is skipped and does not end the list, so "after a null" is still recorded as the
    // second line.
    prim_sim_end("why", nullptr, "after a null", nullptr);
    EXPECT_TRUE(context.ended());

    const std::vector<MessageRecord>& m = context.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].kind, "message");
    EXPECT_EQ(m[0].lines, (std::vector<std::string>{"first line", "second line"}));
    EXPECT_EQ(m[1].kind, "warning");
    EXPECT_EQ(m[1].lines, (std::vector<std::string>{"minor 1", "minor 2", "minor 3"}));
    EXPECT_EQ(m[2].kind, "warning");
    EXPECT_EQ(m[3].kind, "end");
    EXPECT_EQ(m[3].lines, (std::vector<std::string>{"why", "after a null"}));
    // With no process and no advancing clock, records carry time 0 and the module name "kernel".
    for (const MessageRecord& r : m) {
        EXPECT_EQ(r.time, 0.0);
        EXPECT_EQ(r.module, "kernel");
    }
}

TEST(CoreToolContext, DrawsFollowTheSeedAsInARunWithThatSeed) {
    std::vector<double> a, again, other;
    {
        // The block destroys this context before the next one is built; two at once would throw.
        ToolContext context(42);
        a = uniforms(5);
    }
    {
        ToolContext context(42);
        again = uniforms(5);
    }
    {
        ToolContext context(43);
        other = uniforms(5);
    }
    EXPECT_EQ(a, again);
    EXPECT_NE(a, other);

    // The same first draw as a process of a run seeded 42.
    ScenarioBuilder b(1.0);
    b.sc.sim.seed = 42;
    b.probe("n", "p", "begin: uniform 1");
    RunResults r = run_simulation(b.sc, RunOptions{});
    // Compared exactly: the probe's draw must be the very first number of the same stream, not
    // merely a similar one.
    EXPECT_EQ(scalar(r, "n.p", "uniform"), a[0]);
}

TEST(CoreToolContext, DataFilesAreFoundInItsModelDirectories) {
    const std::string root = std::string(CELLSIM_TEST_FIXTURES) + "/support_data";
    auto entries = [](const char* name) {
        std::vector<std::string> out;
        KernelList* list = prim_prg_gdf_read(name);
        // A file that is not found comes back as null and is reported as an empty vector.
        if (list == nullptr) return out;
        // Copies the entries into strings, because the list is released before the lambda returns.
        for (int i = 0; i < prim_prg_list_size(list); ++i)
            out.emplace_back(static_cast<const char*>(prim_prg_list_access(list, i)));
        // Both calls take the list pointer, so freeing the list's own memory has to come last.
        prim_prg_list_free(list);
        prim_prg_mem_free(list);
        return out;
    };
    {
        ToolContext context(1, {root + "/first", root + "/second"});
        EXPECT_EQ(entries("values.gdf"), (std::vector<std::string>{"1", "2", "3"}));  // first directory wins
        EXPECT_EQ(entries("only_second.gdf"), (std::vector<std::string>{"4.5e2", "-7"}));
    }
    // With no model directories given, a file that the context above could read is not found.
    ToolContext without(1);
    EXPECT_EQ(prim_prg_gdf_read("only_second.gdf"), nullptr);
}

TEST(CoreToolContext, CallsThatNeedAProcessAreSimulationErrors) {
    ToolContext context(1);
    // The call does not throw: it returns a handle with slot -1, marks the context as ended and
    // records an error.
    EventHandle h = prim_intrpt_schedule_self(1.0, 0);
    EXPECT_EQ(h.slot, -1);
    EXPECT_EQ(prim_id_self(), -1);
    EXPECT_TRUE(context.ended());
    ASSERT_EQ(context.messages().size(), 1u);
    EXPECT_EQ(context.messages()[0].kind, "error");
}

TEST(CoreToolContext, OneContextOrRunAtATime) {
    ScenarioBuilder b(1.0);
    b.probe("n", "p", "begin: runid");
    {
        ToolContext context(1);
        EXPECT_THROW(ToolContext second(2), std::logic_error);
        EXPECT_THROW(run_simulation(b.sc, RunOptions{}), std::logic_error);
        EXPECT_FALSE(context.ended());  // the refused ones left it alone
        // A message still reaches the first context and is its sole record, so the refused
        // attempts wrote nothing into it.
        prim_sim_message("still here", nullptr);
        EXPECT_EQ(context.messages().size(), 1u);
    }
    // Gone with the context: a run is possible again, and the kernel's
    // calls are outside any run.
    EXPECT_EQ(run_simulation(b.sc, RunOptions{}).status, RunStatus::Completed);
    EXPECT_EQ(prim_sim_run_id(), 0u);
}

TEST(CoreRunId, EveryRunAndToolContextGetsTheNextIdAndNoneOutside) {
    // Zero stands for no active run or context.
    EXPECT_EQ(prim_sim_run_id(), 0u);
    ScenarioBuilder b(1.0);
    b.probe("n", "p", "begin: runid; end: runid");
    // Other tests in the same process may already have used ids, so later checks are relative to
    // this one.
    const double first = scalar(run_simulation(b.sc, RunOptions{}), "n.p", "run id");
    EXPECT_GE(first, 1.0);
    EXPECT_EQ(prim_sim_run_id(), 0u);

    uint64_t tool_id;
    {
        ToolContext context(1);
        // Must be read inside the block, since the id drops to 0 once the context is gone.
        tool_id = prim_sim_run_id();
    }
    EXPECT_EQ(static_cast<double>(tool_id), first + 1);

    // A scenario refused while being built takes no id.
    ScenarioBuilder bad(1.0);
    bad.probe("n", "p", "begin: runid", "no_such_model");
    EXPECT_THROW(run_simulation(bad.sc, RunOptions{}), ScenarioError);

    RunResults r = run_simulation(b.sc, RunOptions{});
    std::vector<double> ids;
    for (const ScalarRecord& s : r.scalars)
        if (s.name == "run id") ids.push_back(s.value);
    // If first is 7, the tool context took 8, the refused scenario none, and this run gets 9 at
    // both begin and end.
    EXPECT_EQ(ids, (std::vector<double>{first + 2, first + 2}));  // begin and end of one run
}

}  // namespace
}  // namespace cellsim::testing
