// Event order, cancellation, procedure interrupts and the begin/end of a
// run, driven through the probe model.
#include <gtest/gtest.h>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

using Seq = std::vector<std::string>;

TEST(CoreEvents, OrderedByTimeThenSchedulingOrder) {
    ScenarioBuilder b(10.0);
    // Equal times run first in, first out; across processes too.
    b.probe("n", "a", "begin: at 2 1, at 1 2, at 2 3, at 1 4");
    // The script schedules code 7 for 1.5 before code 8 for 1, yet 8 runs first because time
    // outranks scheduling order. Code 8 is added at time 1 while code 5 is running, so it joins
    // the back of that instant, after codes 2, 4 and 5.
    b.probe("n", "b", "begin: at 1 5, at 2 6; self 5: at 1.5 7, at 1 8");
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    // Entries read module, interrupt kind, code, stream and time. Kind 0 is the begin interrupt, 1
    // a self interrupt, 2 a procedure interrupt and 9 the end.
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.b 0 0 -1 @0", "n.a 1 2 -1 @1", "n.a 1 4 -1 @1", "n.b 1 5 -1 @1",
                                  "n.b 1 8 -1 @1", "n.b 1 7 -1 @1.5", "n.a 1 1 -1 @2", "n.a 1 3 -1 @2", "n.b 1 6 -1 @2",
                                  "n.a 9 0 -1 @10", "n.b 9 0 -1 @10"}));
    // The count includes the begin and end interrupts: 8 self interrupts, 2 begins and 2 ends make
    // 12.
    EXPECT_EQ(r.events, 12u);
    // The clock finishes at the duration, not at the last self interrupt at time 2.
    EXPECT_EQ(r.end_time, 10.0);
}

TEST(CoreEvents, EventsAtTheDurationRunAndLaterOnesDoNot) {
    ScenarioBuilder b(5.0);
    // The end handler schedules code 4 with zero delay, so at time 5 exactly. That is within the
    // duration, but the end interrupt comes after event processing has stopped, so code 4 must not
    // show up.
    b.probe("n", "a", "begin: at 5 1, at 5.000001 2, at 4 3; end: self 0 4");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Completed);
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.a 1 3 -1 @4", "n.a 1 1 -1 @5", "n.a 9 0 -1 @5"}));
}

TEST(CoreEvents, CancelAndValidIncludingStaleHandles) {
    ScenarioBuilder b(10.0);
    // In "self 1 1 0" the numbers are the delay, the code and the script's slot for the returned
    // handle. Later "valid" and "cancel" commands name that slot and record their result as a
    // scalar.
    b.probe("n", "a",
            "begin: self 1 1 0, self 2 2 1, valid 0, valid 1, cancel 1, valid 1, cancel 1;"
            "self 1: valid 0, cancel 0, self 1 3 2;"  // slot 0 has run: stale
            "self 3: valid 2, valid 1, cancel 2");    // the running event is no longer pending
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed);
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.a 1 1 -1 @1", "n.a 1 3 -1 @2", "n.a 9 0 -1 @10"}));
    std::vector<std::pair<std::string, double>> got;
    // The same scalar name is recorded several times with different values, so the whole sequence
    // is compared in order instead of looking values up by name.
    for (const ScalarRecord& s : r.scalars)
        if (s.name.rfind("valid", 0) == 0 || s.name.rfind("cancel", 0) == 0) got.emplace_back(s.name, s.value);
    // A cancel gives 0 when it removes a pending event and -1 when there is none to remove. The
    // first five entries come from the begin handler, the next two from code 1 and the last three
    // from code 3.
    const std::vector<std::pair<std::string, double>> want{
        {"valid 0", 1}, {"valid 1", 1},   {"cancel 1", 0}, {"valid 1", 0}, {"cancel 1", -1},
        {"valid 0", 0}, {"cancel 0", -1}, {"valid 2", 0},  {"valid 1", 0}, {"cancel 2", -1}};
    EXPECT_EQ(got, want);
}

TEST(CoreEvents, SlotReuseDoesNotReviveOldHandles) {
    // Cancelling frees the slot; the next event takes it with a new
    // generation, and the old handle must stay invalid.
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: self 5 1 0, cancel 0, self 5 2 1, valid 0, valid 1, cancel 0, valid 1");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(scalar(r, "n.a", "valid 0"), 0);
    EXPECT_EQ(scalar(r, "n.a", "cancel 0"), -1);
    EXPECT_EQ(scalar(r, "n.a", "valid 1"), 1);
    // Code 2 still running at time 5 shows that cancelling through the stale handle left the new
    // event alone, and the absence of code 1 shows that the first cancel worked.
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.a 1 2 -1 @5", "n.a 9 0 -1 @10"}));
}

TEST(CoreEvents, ProcedureInterruptRunsWithTheSchedulersBlock) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: call 1 42, self 1 7");
    // The zero-delay self interrupt is scheduled from inside the procedure. It must reach n.b, the
    // process that asked for the call, and run still at time 1 but after the events already
    // waiting there.
    b.probe("n", "b", "begin: call 1 43; proc 43: self 0 9");
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed);
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.b 0 0 -1 @0", "n.a 2 42 -1 @1", "n.a 1 7 -1 @1", "n.b 2 43 -1 @1",
                                  "n.b 1 9 -1 @1", "n.a 9 0 -1 @10", "n.b 9 0 -1 @10"}));
    // The probe's procedure checks block, type, code and prim_id_self.
    EXPECT_EQ(scalar(r, "n.a", "proc context"), 1);
    EXPECT_EQ(scalar(r, "n.b", "proc context"), 1);
}

TEST(CoreEvents, SimEndStopsEveryLaterInterrupt) {
    ScenarioBuilder b(10.0);
    // Codes 2 and 5 are already pending for time 1 when code 1 ends the run, and code 4 would be
    // due at the same instant. None of them may run. The quoted words form one message line and
    // the bare word another.
    b.probe("n", "a", "begin: self 1 1, self 1 2, self 3 3; self 1: end \"no more\" detail, self 0 4");
    b.probe("n", "b", "begin: self 1 5");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Ended);
    // No second event at t=1, no end-of-simulation interrupts.
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.b 0 0 -1 @0", "n.a 1 1 -1 @1"}));
    EXPECT_EQ(r.end_time, 1.0);
    // Calling back() on an empty vector is undefined, so the test has to stop here if no message
    // was recorded.
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().kind, "end");
    EXPECT_EQ(r.messages.back().module, "n.a");
    EXPECT_EQ(r.messages.back().lines, (std::vector<std::string>{"no more", "detail"}));
}

TEST(CoreEvents, SimEndDuringEndOfSimulationSkipsTheRest) {
    ScenarioBuilder b(2.0);
    // n.a gets its end interrupt first and ends the run inside it, so n.b never receives a kind 9
    // interrupt.
    b.probe("n", "a", "end: end bye");
    b.probe("n", "b", "");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Ended);
    EXPECT_EQ(interrupts(r), (Seq{"n.a 0 0 -1 @0", "n.b 0 0 -1 @0", "n.a 9 0 -1 @2"}));
}

TEST(CoreEvents, SchedulingInThePastIsASimulationError) {
    // The first script asks for time 1 when the clock is at 2. NaN needs its own case because it
    // compares false with every number, so a plain "earlier than now" test would let it through.
    const char* cases[] = {"begin: self 2 1; self 1: at 1 2", "begin: at nan 1"};
    for (const char* script : cases) {
        ScenarioBuilder b(10.0);
        b.probe("n", "a", script);
        RunResults r = run_simulation(b.sc, RunOptions{});
        EXPECT_EQ(r.status, RunStatus::Error) << script;
        EXPECT_TRUE(any_error_mentions(r, "n.a")) << script;
        EXPECT_TRUE(any_error_mentions(r, "self interrupt scheduled")) << script;
        // The run ends when the invocation returns: no end-of-simulation.
        for (const std::string& i : interrupts(r)) EXPECT_EQ(i.find(" 9 0 -1"), std::string::npos) << script;
    }
}

TEST(CoreEvents, TransitBudgetIsSetBeforeEveryInvocation) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: budget, self 1 1; self 1: budget");
    RunOptions opt;
    opt.transit_budget = 77;
    RunResults r = run_simulation(b.sc, opt);
    // Counting the records keeps the test from passing when no budget was recorded at all; one is
    // due from the begin handler and one from code 1.
    int seen = 0;
    for (const ScalarRecord& s : r.scalars)
        if (s.name == "budget") {
            EXPECT_EQ(s.value, 77);
            ++seen;
        }
    EXPECT_EQ(seen, 2);
}

TEST(CoreEvents, FailedInitIsASimulationErrorNamingTheModule) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "");
    // The fourth argument selects another process model. n.a comes first in the scenario and still
    // must not see a begin interrupt, so begins may only start once every process has been
    // initialised.
    b.probe("n", "broken", "", "core_noinit");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Error);
    EXPECT_TRUE(any_error_mentions(r, "n.broken"));
    EXPECT_TRUE(interrupts(r).empty());  // no begin-of-simulation for anyone
}

TEST(CoreEvents, SameScenarioAndSeedGiveIdenticalResults) {
    // The scenario is built afresh for each run, so the seed is the only thing that differs
    // between calls.
    auto run = [](uint64_t seed) {
        ScenarioBuilder b(50.0);
        b.sc.sim.seed = seed;
        b.probe("n", "a", "begin: rself 1 1, rself 1 2; self *: rself 1 1, uniform 1");
        b.probe("n", "b", "begin: rself 2 1; self *: rself 2 1, uniform 10");
        return run_simulation(b.sc, RunOptions{});
    };
    RunResults r1 = run(7), r2 = run(7), r3 = run(8);
    ASSERT_EQ(r1.status, RunStatus::Completed);
    ASSERT_GT(r1.events, 50u);
    // Values are compared exactly, without a tolerance, and in recording order: a repeated run
    // must match bit for bit, not just closely.
    auto same = [](const RunResults& x, const RunResults& y) {
        if (x.events != y.events || x.scalars.size() != y.scalars.size()) return false;
        for (size_t i = 0; i < x.scalars.size(); ++i)
            if (x.scalars[i].module != y.scalars[i].module || x.scalars[i].name != y.scalars[i].name ||
                x.scalars[i].value != y.scalars[i].value)
                return false;
        return true;
    };
    EXPECT_TRUE(same(r1, r2));
    // Without this check, a kernel that ignored the seed would pass the comparison above.
    EXPECT_FALSE(same(r1, r3));
}

TEST(CoreEvents, InterruptFlagStopsTheRun) {
    // With one event per simulated second, reaching the duration would take about a billion
    // events, so in practice only the flag ends this run.
    ScenarioBuilder b(1e9);
    b.probe("n", "a", "begin: self 1 1; self 1: self 1 1");
    std::atomic<bool> flag{false};
    RunOptions opt;
    opt.interrupt = &flag;
    // A zero interval removes the wait between progress calls, so the callback sees the event
    // count soon after it passes 20000.
    opt.progress_interval_s = 0;
    uint64_t calls = 0;
    opt.on_progress = [&](const RunOptions::Progress& p) {
        ++calls;
        EXPECT_EQ(p.duration, 1e9);
        if (p.events > 20000) flag = true;
    };
    RunResults r = run_simulation(b.sc, opt);
    EXPECT_EQ(r.status, RunStatus::Interrupted);
    EXPECT_GT(calls, 0u);
    // The flag is raised at the first progress call past 20000 events, which leaves fewer than
    // 10000 for the gap between calls and for the kernel to notice the flag.
    EXPECT_LT(r.events, 30000u);
}
