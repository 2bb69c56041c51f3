// The call source in whole runs of TARQ_subnet-scenario1: its packet-format
// and start/stop rules with their warnings, "Erlangs", and the generator
// statistics.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/source/tarq_run.h"

namespace {

using tarq_test::fixture;
using tarq_test::messages;
using tarq_test::run;
using tarq_test::scalar;

const std::string tiny = fixture("tarq_tiny.toml");
const std::string head = "Warning from simple packet generator model (simple_source):";

std::vector<std::vector<std::string>> warning_lines(const cellsim::RunResults& r) {
    std::vector<std::vector<std::string>> out;
    for (const auto& m : messages(r, "warning")) out.push_back(m.lines);
    return out;
}

double calls_received(const cellsim::RunResults& r) {
    // Each admitted new call adds 2, a dropped one 1 (and then to newcall_drop).
    return *scalar(r, "net.queue", "newcall_total") + *scalar(r, "net.queue", "newcall_drop");
}

TEST(SourceScenario, UnknownPacketFormatWarnsAndSendsUnformattedCalls) {
    const tarq_test::Run r = run(tiny, {"net.source.Packet Format=nosuch"});
    ASSERT_EQ(warning_lines(r.results),
              (std::vector<std::vector<std::string>>{{head, "The specified packet format", "nosuch",
                                                      "is not found. Generating unformatted packets instead."}}));
    // The first call has no fields: the cell controller cannot read "remain".
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Error);
    ASSERT_FALSE(r.results.error_lines.empty());
    EXPECT_NE(r.results.error_lines[0].find("unformatted and has no field \"remain\""), std::string::npos)
        << r.results.error_lines[0];
}

TEST(SourceScenario, FormatNoneNeedsNoSearchAndNoWarning) {
    // No call within 5 s: only the initialisation runs.
    const tarq_test::Run r = run(tiny, {"net.source.Packet Format=NONE", "simulation.duration=5"});
    EXPECT_TRUE(warning_lines(r.results).empty());
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed);
}

struct StartStopCase {
    const char* what;
    double start, stop, duration;
    bool warns;    // the disabling warning
    double calls;  // calls the cell controller received
    bool erlangs;  // the end of the run reaches generate
};

// Calls every 10 s after the start.
const StartStopCase start_stop_cases[] = {
    {"start 10 = stop 10: disabled with a warning", 10, 10, 50, true, 0, false},
    {"start 30 after stop 20: disabled with a warning", 30, 20, 50, true, 0, false},
    {"start -1, stop -1: disabled, no warning", -1, -1, 50, false, 0, false},
    {"start 5, no stop: calls at 15, 25, 35, 45", 5, -1, 50, false, 4, true},
    {"stop at 25 cancels the call due at 30", 0, 25, 50, false, 2, false},
    {"stop after the end", 0, 100, 50, false, 5, true},
};

TEST(SourceScenario, StartAndStop) {
    for (const StartStopCase& c : start_stop_cases) {
        const tarq_test::Run r = run(
            tiny, {"net.source.Start Time=" + std::to_string(c.start), "net.source.Stop Time=" + std::to_string(c.stop),
                   "simulation.duration=" + std::to_string(c.duration)});
        const auto w = warning_lines(r.results);
        if (c.warns) {
            ASSERT_EQ(w.size(), 1u) << c.what;
            EXPECT_EQ(w[0], (std::vector<std::string>{
                                head, "Although the generator is not disabled (start time is set to a finite value),",
                                "a stop time that is not later than the start time is specified.",
                                "Disabling the generator."}))
                << c.what;
        } else {
            EXPECT_TRUE(w.empty()) << c.what;
        }
        EXPECT_EQ(calls_received(r.results), 2 * c.calls) << c.what;
        EXPECT_EQ(scalar(r.results, "net.source", "Erlangs").has_value(), c.erlangs) << c.what;
        // A source that has stopped gets the end of the run in stop, which
        // has no transition: one transition error.
        EXPECT_EQ(r.results.process_errors, c.erlangs ? 0 : 1) << c.what;
    }
}

struct ErlangCase {
    const char* interarrival;
    const char* duration;
    int cells;
    double erlangs;
};

const ErlangCase erlang_cases[] = {
    {"constant (30)", "constant (120)", 4, 1.0},
    {"exponential (30)", "exponential (120)", 4, 1.0},
    {"constant (10)", "constant (1000)", 1, 100.0},
    {"constant (10)", "constant (12.5)", 3, 12.0 / 10.0 / 3.0},  // 12.5 reads as 12
    {"constant (0.5)", "constant (100)", 1, INFINITY},           // 0.5 reads as 0
};

TEST(SourceScenario, Erlangs) {
    for (const ErlangCase& c : erlang_cases) {
        // 0.4 s: no call even at an interarrival time of 0.5 s.
        const tarq_test::Run r = run(
            tiny, {std::string("net.source.Call Interarrival Time=") + c.interarrival,
                   std::string("net.source.Call Duration=") + c.duration,
                   "net.source.number of cells=" + std::to_string(c.cells), "simulation.duration=0.4"});
        ASSERT_TRUE(scalar(r.results, "net.source", "Erlangs").has_value()) << c.interarrival;
        EXPECT_EQ(*scalar(r.results, "net.source", "Erlangs"), c.erlangs) << c.interarrival << " " << c.duration;
    }
}

// Three calls of 1000 s, 10 s apart: each writes 1 then 0 packets, its
// duration then 0 bits, its size, and the interarrival drawn before it.
TEST(SourceScenario, GeneratorStatistics) {
    const tarq_test::Run r = run(tiny, {"net.source.Call Duration=constant (119.9)"});
    const struct {
        const char* name;
        uint64_t count;
        double sum;
    } cases[] = {
        {"Generator.Traffic Sent (packets/sec)", 6, 3.0},
        {"Generator.Traffic Sent (bits/sec)", 6, 3 * 119.0},
        {"Generator.Packet Size (bits)", 3, 3 * 119.0},
        {"Generator.Packet Interarrival Time (secs)", 3, 30.0},
    };
    for (const auto& c : cases) {
        const cellsim::StatisticRecord* s = tarq_test::statistic(r.results, "net.source", c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(s->sum, c.sum) << c.name;
    }
    // The call's "remain" is the truncated duration.
    EXPECT_NE(r.console.find("call_remain: 119, nht: 5000"), std::string::npos);
}

}  // namespace
