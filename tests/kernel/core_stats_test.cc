// Statistics, scalars and messages recorded by a run.
#include <gtest/gtest.h>

#include <cmath>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

namespace {
// Returns a pointer into r.statistics, good only while r lives and its list is unchanged. The
// match is exact on both module path and name, so "x" does not find "x (window)". nullptr means no
// such record; tests that follow the pointer at once count on the record being there.
const StatisticRecord* find_stat(const RunResults& r, const std::string& module, const std::string& name) {
    for (const StatisticRecord& s : r.statistics)
        if (s.module == module && s.name == name) return &s;
    return nullptr;
}
}  // namespace

TEST(CoreStats, SummaryAndTimeWeightedMean) {
    ScenarioBuilder b(10.0);
    // 2 from t=0 to 4, 6 from 4 to 5, then 1 until the end at 10.
    b.probe("n", "a",
            "begin: stat \"Load (calls)\" 2, stat never, self 4 1, self 5 2; self 1: stat \"Load (calls)\" 6;"
            "self 2: stat \"Load (calls)\" 1");
    RunOptions opt;
    // Without this option r.vectors stays empty, and the checks on the recorded points below would
    // have nothing to read.
    opt.record_vectors = true;
    RunResults r = run_simulation(b.sc, opt);
    ASSERT_EQ(r.status, RunStatus::Completed);
    const StatisticRecord* s = find_stat(r, "n.a", "Load (calls)");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3u);
    EXPECT_DOUBLE_EQ(s->mean, 3.0);
    // The deviations from the mean 3 are -1, 3 and -2; their squares add up to 14, and 14 / (3 -
    // 1) = 7.
    EXPECT_DOUBLE_EQ(s->stddev, std::sqrt(7.0));  // sample deviation of {2, 6, 1}
    EXPECT_EQ(s->min, 1.0);
    EXPECT_EQ(s->max, 6.0);
    EXPECT_EQ(s->sum, 9.0);
    // Each value is weighted by how long it held, the last one up to the end of the run: (8 + 6 +
    // 5) / 10 = 1.9, well apart from the plain mean of 3.
    EXPECT_DOUBLE_EQ(s->time_weighted_mean, (2 * 4 + 6 * 1 + 1 * 5) / 10.0);

    // Registered but never written: still listed, with count 0.
    const StatisticRecord* never = find_stat(r, "n.a", "never");
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(never->count, 0u);
    // The mean of no samples is NaN, which compares unequal even to itself, so an equality check
    // could not be used.
    EXPECT_TRUE(std::isnan(never->mean));

    // One vector per statistic in the order of first mention, and no window copies here, unlike in
    // r.statistics. "never" has its entry too, with no points.
    ASSERT_EQ(r.vectors.size(), 2u);
    EXPECT_EQ(r.vectors[0].name, "Load (calls)");
    EXPECT_EQ(r.vectors[0].times, (std::vector<double>{0, 4, 5}));
    EXPECT_EQ(r.vectors[0].values, (std::vector<double>{2, 6, 1}));
    EXPECT_TRUE(r.vectors[1].times.empty());
}

// A statistic handle passes only whole and in its own run: one word
// changed (its index would name the next statistic), or a handle kept from
// an earlier run, is a simulation error, and no statistic is written.
TEST(CoreStats, ForgedAndEarlierRunsHandlesAreRefused) {
    // Each script first makes two good writes, x = 1 and y = 2, then tries to write 7 through a
    // bad handle. As 7 is larger than both, it would show up as the maximum of whichever statistic
    // it reached.
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"index", "begin: stat x 1, stat y 2, statforged index 7"},
        {"run", "begin: stat x 1, stat y 2, statforged run 7"},
        {"check", "begin: stat x 1, stat y 2, statforged check 7"},
        {"earlier run", "begin: stat x 1, stat y 2, statkept 7"},
    };
    {
        // This run has to come before the loop: the "earlier run" case writes through the handle
        // kept here. No script in the loop keeps a handle of its own, so this one is still the
        // kept one when that case comes up.
        ScenarioBuilder earlier(1.0);  // keeps its handle of "y"
        earlier.probe("n", "a", "begin: stat x 1, stat y 2, statkeep");
        ASSERT_EQ(run_simulation(earlier.sc, RunOptions{}).status, RunStatus::Completed);
    }
    for (const auto& c : cases) {
        ScenarioBuilder b(1.0);
        b.probe("n", "a", c.script);
        const RunResults r = run_simulation(b.sc, RunOptions{});
        EXPECT_EQ(r.status, RunStatus::Error) << c.what;
        bool said = false;
        // The refusal may stand among other error lines, so one matching line is enough.
        for (const std::string& l : r.error_lines)
            said = said || l.find("prim_stat_write: not a statistic handle of this run") != std::string::npos;
        EXPECT_TRUE(said) << c.what;
        for (const char* name : {"x", "y"}) {
            const StatisticRecord* s = find_stat(r, "n.a", name);
            ASSERT_NE(s, nullptr) << c.what << " " << name;
            // A count of 1 shows that the good write before the error is still in the results and
            // that nothing was added after it.
            EXPECT_EQ(s->count, 1u) << c.what << " " << name;
            EXPECT_NE(s->max, 7.0) << c.what << " " << name;
        }
    }
    // The same handle whole is written.
    ScenarioBuilder b(1.0);
    // The counterpart to the "earlier run" case: the same statkept command succeeds once statkeep
    // has run in this run, so the refusal above comes from the handle's run and not from the
    // command. y then holds 2 and 7.
    b.probe("n", "a", "begin: stat x 1, stat y 2, statkeep, statkept 7");
    const RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Completed);
    ASSERT_NE(find_stat(r, "n.a", "y"), nullptr);
    EXPECT_EQ(find_stat(r, "n.a", "y")->count, 2u);
    EXPECT_EQ(find_stat(r, "n.a", "y")->max, 7.0);
}

TEST(CoreStats, VectorsOnlyWhenAsked) {
    ScenarioBuilder b(1.0);
    b.probe("n", "a", "begin: stat x 1");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_TRUE(r.vectors.empty());
    // The whole run's summary, then the window's: without a warm-up the
    // window is the whole run.
    ASSERT_EQ(r.statistics.size(), 2u);
    // The records are read by index here because their order is part of the check: the plain name
    // first, its window copy after it.
    EXPECT_EQ(r.statistics[0].count, 1u);
    EXPECT_EQ(r.statistics[1].name, "x (window)");
    EXPECT_EQ(r.statistics[1].count, 1u);
}

TEST(CoreStats, SameNameInTwoProcessesIsTwoStatistics) {
    ScenarioBuilder b(1.0);
    // Two writes under one name in one process go to the same statistic, so n.a's x has a count of
    // 2, while n.b's x stays apart with its single 5.
    b.probe("n", "a", "begin: stat x 1, stat x 3");
    b.probe("n", "b", "begin: stat x 5");
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.statistics.size(), 4u);  // and their window copies
    EXPECT_EQ(find_stat(r, "n.a", "x")->count, 2u);
    EXPECT_EQ(find_stat(r, "n.b", "x")->mean, 5.0);
}

TEST(CoreStats, ScalarsKeepWriteOrderUnderTheModulePath) {
    ScenarioBuilder b(1.0);
    b.probe("n", "a", "end: scalar Erlangs 2.5, scalar z 1");
    b.probe("m", "q", "end: scalar a 3");
    RunResults r = run_simulation(b.sc, RunOptions{});
    std::vector<std::string> got;
    // Leaves only what the scripts wrote: scalars flagged as the kernel's are skipped, and so are
    // names that begin with "ev " (rfind from position 0 can match only at the start).
    for (const ScalarRecord& s : r.scalars)
        if (!s.kernel && s.name.rfind("ev ", 0) != 0) got.push_back(fmt::format("{}/{}={}", s.module, s.name, s.value));
    // n.a comes before m.q, so the list is not sorted by module path; a sorted one would put m.q
    // first.
    EXPECT_EQ(got, (std::vector<std::string>{"n.a/Erlangs=2.5", "n.a/z=1", "m.q/a=3"}));
}

TEST(CoreStats, MessagesAndWarningsAreRecordedWithTimeAndModule) {
    ScenarioBuilder b(5.0);
    // The commands run in the handler of the self event due at t=2, which is the time the records
    // must carry rather than 0.
    b.probe("n", "a", "begin: self 2 1; self 1: msg hello world, major \"line one\" \"line two\", minor only");
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[0].kind, "message");
    EXPECT_EQ(r.messages[0].time, 2.0);
    EXPECT_EQ(r.messages[0].module, "n.a");
    // Each bare word becomes a line of its own, while a quoted string stays one line, as the
    // warning below shows.
    EXPECT_EQ(r.messages[0].lines, (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(r.messages[1].kind, "warning");
    EXPECT_EQ(r.messages[1].lines, (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(r.messages[2].lines, (std::vector<std::string>{"only"}));
    EXPECT_EQ(r.status, RunStatus::Completed);
}

TEST(CoreStats, ProcessErrorsAreCountedAndEndTheRunOnlyWhenStrict) {
    for (bool strict : {false, true}) {
        ScenarioBuilder b(5.0);
        // The handler schedules itself again after the error, so a run that carries on meets the
        // same error once a second. The event at t=5, exactly the duration, is still handled,
        // which makes five.
        b.probe("n", "a", "begin: self 1 1; self 1: transit wait 2, self 1 1");
        RunOptions opt;
        opt.strict = strict;
        RunResults r = run_simulation(b.sc, opt);
        // Stops the test here if nothing was recorded, as the lines below index messages[0].
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages[0].kind, "process error");
        EXPECT_NE(r.messages[0].lines[0].find("\"wait\""), std::string::npos);
        EXPECT_NE(r.messages[0].lines[0].find("2 conditions"), std::string::npos);
        if (strict) {
            EXPECT_EQ(r.status, RunStatus::Error);
            // Strict ends the run at the first error, so the events from t=2 on never add to the
            // count.
            EXPECT_EQ(r.process_errors, 1);
        } else {
            EXPECT_EQ(r.status, RunStatus::Completed);
            EXPECT_EQ(r.process_errors, 5);  // t = 1 .. 5
        }
    }
}

TEST(CoreStats, LivelockEndsTheRun) {
    ScenarioBuilder b(5.0);
    b.probe("n", "a", "begin: self 1 1; self 1: livelock, self 1 1");
    RunResults r = run_simulation(b.sc, RunOptions{});
    // No strict option is set here, yet the run fails: a livelock ends it at t=1, and the event
    // the script would schedule next is not reached.
    EXPECT_EQ(r.status, RunStatus::Error);
    EXPECT_EQ(r.process_errors, 1);
    EXPECT_EQ(r.end_time, 1.0);
    EXPECT_TRUE(any_error_mentions(r, "livelock"));
}

TEST(CoreStats, SeedAndClockSeedingComeFromTheScenario) {
    ScenarioBuilder b(1.0);
    b.sc.sim.seed = 4242;
    b.sc.sim.clock_seeding = true;
    b.probe("n", "a", "begin: seed");
    RunResults r = run_simulation(b.sc, RunOptions{});
    // The probe's "seed" command writes what it sees as scalars, and the flag reads back as 1 for
    // true.
    EXPECT_EQ(scalar(r, "n.a", "seed"), 4242);
    EXPECT_EQ(scalar(r, "n.a", "clock seeding"), 1);
}

// A model library ending the program hands the results so far to the
// caller before the process exits with status 1.
TEST(CoreStatsDeathTest, ProgramEndHandsOverTheResultsMarkedAsFailed) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: scalar before 1, self 2 1; self 1: endprogram");
    RunOptions opt;
    // EXPECT_EXIT runs its statement in a child process, so nothing the callback stored in a
    // variable would reach the test. It prints to stderr instead, which is what the pattern is
    // matched against.
    opt.on_program_end = [](const RunResults& r) {
        std::fprintf(stderr, "handed over: status %s, %zu scalars, %s\n", run_status_name(r.status), r.scalars.size(),
                     r.error_lines.empty() ? "" : r.error_lines.back().c_str());
    };
    // The number of scalars is left open in the pattern; the status, the time t=2 and the module
    // are fixed.
    EXPECT_EXIT(run_simulation(b.sc, opt), ::testing::ExitedWithCode(1),
                "handed over: status error, [0-9]+ scalars, t=2.000000 n.a: the program was ended");
}
