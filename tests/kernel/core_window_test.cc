// The statistics window (warm-up) and the sampled series: counters read by
// name from a probe whose counters follow a known path, and the kernel's
// own scalars and statistics: under plain names over the whole run, as a
// run without a warm-up gives them, and under "<name> (window)" from the
// warm-up on.
#include <gtest/gtest.h>

#include <cmath>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

namespace {

const StatisticRecord* find_stat(const RunResults& r, const std::string& module, const std::string& name) {
    for (const StatisticRecord& s : r.statistics)
        if (s.module == module && s.name == name) return &s;
    return nullptr;
}

// n.a counts +1 at every whole second from 1 to 100, +10 more at t=50, and
// holds "level" 2.5, then 7.5 from t=50; n.b sends it a packet at 2, 4, ...
// 100.
ScenarioBuilder counting_network() {
    ScenarioBuilder b(100.0);
    b.probe("n", "a",
            "begin: self 1 1, at 50 2, level 2.5; self 1: inc, self 1 1; self 2: inc 10, level 7.5;"
            "strm 0: get 0, destroy");
    b.probe("n", "b", "begin: self 2 1; self 1: create, send 0, self 2 1");
    b.stream("n", "b", 0, "n", "a", 0);
    b.sc.counters = {{"n.a", "count", FieldType::Int, {}}, {"n.a", "level", FieldType::Double, {}}};
    b.sc.counters_declared = true;
    return b;
}

}  // namespace

TEST(CoreWindow, WindowedCountsFollowTheKnownPath) {
    // Warm-ups on and off a tick: the window holds the events at t >= T.
    struct Case {
        double warmup;
        double count, level, received;
    } cases[] = {
        {30.0, 71 + 10, 5.0, 36},  // ticks 30..100, sends 30, 32, ..., 100
        {30.5, 70 + 10, 5.0, 35},  // ticks 31..100, sends 32..100
        {50.0, 51 + 10, 5.0, 26},  // the +10 at t=50 is in
        {50.5, 50, 0.0, 25},       // and now out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warmup);
        ScenarioBuilder b = counting_network();
        b.sc.sim.warmup = c.warmup;
        RunResults r = run_simulation(b.sc, RunOptions{});
        ASSERT_EQ(r.status, RunStatus::Completed);
        EXPECT_EQ(r.window_start, c.warmup);
        EXPECT_EQ(scalar(r, "n.a", "count (window)"), c.count);
        EXPECT_EQ(scalar(r, "n.a", "level (window)"), c.level);
        EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets) (window)"), c.received);
        EXPECT_EQ(scalar(r, "n.b", "Output Stream 0.Packets Sent (packets) (window)"), c.received);
        // The kernel's own counts under plain names cover the whole run.
        EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets)"), 50);
        EXPECT_EQ(scalar(r, "n.b", "Output Stream 0.Packets Sent (packets)"), 50);
        EXPECT_EQ(scalar(r, "simulation", "warm-up (s)"), c.warmup);
        EXPECT_EQ(r.series, nullptr);
    }
}

TEST(CoreWindow, SeriesRowsAreTheStateBeforeEachSampleTimeAndTheEndState) {
    ScenarioBuilder b = counting_network();
    b.sc.sim.series_interval = 10.0;
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed);
    ASSERT_NE(r.series, nullptr);
    const SampledSeries& s = *r.series;
    const int count = s.find("n.a", "count"), level = s.find("n.a", "level");
    const int received = s.find("n.a", "Input Stream 0.Packets Received (packets)");
    ASSERT_GE(count, 0);
    ASSERT_GE(level, 0);
    ASSERT_GE(received, 0);
    EXPECT_EQ(s.columns().size(), 3u);  // no subqueues: no occupancy column
    EXPECT_EQ(s.column(-1), (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(s.column(count), (std::vector<double>{0, 9, 19, 29, 39, 49, 69, 79, 89, 99, 110}));
    EXPECT_EQ(s.column(level), (std::vector<double>{2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 7.5, 7.5, 7.5, 7.5, 7.5}));
    EXPECT_EQ(s.column(received), (std::vector<double>{0, 4, 9, 14, 19, 24, 29, 34, 39, 44, 50}));
    EXPECT_EQ(s.columns()[count].max, 110);
    EXPECT_EQ(s.columns()[count].sum, 591);
    // Without a warm-up the window is the whole run.
    EXPECT_EQ(r.window_start, 0);
    EXPECT_EQ(scalar(r, "n.a", "count (window)"), 110);
    EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets) (window)"), 50);
    EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets)"), 50);
}

TEST(CoreWindow, SeriesSpillsToItsFileAndReadsBackInOrder) {
    SampledSeries s({{"m", "x"}, {"m", "y"}}, 3);  // chunks of 3 rows
    for (int i = 0; i < 10; ++i) {
        const double v[2] = {static_cast<double>(i), i % 2 ? std::nan("") : -i * 1.0};
        s.append(i * 0.5, v);
    }
    EXPECT_EQ(s.rows(), 10u);
    std::vector<double> x = s.column(0), t = s.column(-1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(x[i], i);
        EXPECT_EQ(t[i], i * 0.5);
    }
    EXPECT_EQ(s.columns()[1].count, 5u);
    EXPECT_EQ(s.columns()[1].min, -8);
    EXPECT_EQ(s.columns()[1].max, 0);
}

TEST(CoreWindow, KernelStatisticsCoverTheWholeRunAndTheirWindowCopiesTheWindow) {
    // Load: 2 from t=0, 6 from t=4, 1 from t=5 to the end at 10. The queue
    // holds one packet from 0, two from 2, one again from 6.
    auto build = [] {
        ScenarioBuilder b(10.0);
        Module& m = b.probe("n", "q",
                            "begin: stat Load 2, stat never, create, insert 0, self 2 1, self 4 2, self 5 3, self 6 4;"
                            "self 1: create, insert 0; self 2: stat Load 6; self 3: stat Load 1;"
                            "self 4: remove 0 0, destroy");
        m.kind = ModuleKind::Queue;
        m.subqueues = 1;
        return b;
    };
    RunResults whole = run_simulation(build().sc, RunOptions{});
    ASSERT_EQ(whole.status, RunStatus::Completed);
    EXPECT_DOUBLE_EQ(scalar(whole, "n.q", "Subqueue 0.Mean Occupancy (packets)"), (1 * 2 + 2 * 4 + 1 * 4) / 10.0);
    EXPECT_EQ(find_stat(whole, "n.q", "Load")->count, 3u);
    // Without a warm-up the window is the whole run.
    EXPECT_EQ(scalar(whole, "n.q", "Subqueue 0.Mean Occupancy (packets) (window)"),
              scalar(whole, "n.q", "Subqueue 0.Mean Occupancy (packets)"));
    EXPECT_EQ(find_stat(whole, "n.q", "Load (window)")->time_weighted_mean,
              find_stat(whole, "n.q", "Load")->time_weighted_mean);

    ScenarioBuilder b = build();
    b.sc.sim.warmup = 4.5;
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed);
    // The plain names: every bit as without the warm-up.
    for (const ScalarRecord& s : whole.scalars)
        if (!s.name.ends_with(" (window)") && s.module != "simulation") {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(scalar(r, s.module, s.name), s.value);
        }
    for (const StatisticRecord& s : whole.statistics) {
        if (s.name.ends_with(" (window)")) continue;
        SCOPED_TRACE(s.name);
        const StatisticRecord* w = find_stat(r, s.module, s.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->count, s.count);
        EXPECT_EQ(w->sum, s.sum);
        EXPECT_TRUE(std::isnan(s.mean) ? std::isnan(w->mean) : w->mean == s.mean);
        EXPECT_TRUE(std::isnan(s.time_weighted_mean) ? std::isnan(w->time_weighted_mean)
                                                     : w->time_weighted_mean == s.time_weighted_mean);
    }
    const StatisticRecord* load = find_stat(r, "n.q", "Load (window)");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->count, 1u);
    EXPECT_EQ(load->mean, 1.0);
    EXPECT_EQ(load->min, 1.0);
    EXPECT_EQ(load->sum, 1.0);
    // 6 holds from the warm-up to t=5, then 1.
    EXPECT_DOUBLE_EQ(load->time_weighted_mean, (0.5 * 6 + 5 * 1) / 5.5);
    // Two packets from 4.5 to 6, one from 6 to 10; the peak is the window's.
    EXPECT_DOUBLE_EQ(scalar(r, "n.q", "Subqueue 0.Mean Occupancy (packets) (window)"), (2 * 1.5 + 1 * 4) / 5.5);
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Peak Occupancy (packets) (window)"), 2);
    // Two packets inserted, both before the warm-up; none taken out at once.
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Packets Inserted (packets)"), 2);
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Packets Inserted (packets) (window)"), 0);
    EXPECT_TRUE(std::isnan(find_stat(r, "n.q", "never (window)")->mean));

    // A warm-up after the last write: the value held through the window.
    b.sc.sim.warmup = 8;
    r = run_simulation(b.sc, RunOptions{});
    load = find_stat(r, "n.q", "Load (window)");
    EXPECT_EQ(load->count, 0u);
    EXPECT_EQ(load->time_weighted_mean, 1.0);
    EXPECT_EQ(find_stat(r, "n.q", "Load")->count, 3u);
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Mean Occupancy (packets) (window)"), 1.0);
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Peak Occupancy (packets) (window)"), 1);
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 0.Peak Occupancy (packets)"), 2);
}

TEST(CoreWindow, AWarmUpOfZeroRecordsTheWholeRunAsTheWindow) {
    // Nothing but the warm-up: no series, no [counters].
    ScenarioBuilder b(100.0);
    b.probe("n", "a", "strm 0: get 0, destroy");
    b.probe("n", "b", "begin: self 2 1; self 1: create, send 0, self 2 1");
    b.stream("n", "b", 0, "n", "a", 0);
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed);
    EXPECT_EQ(r.window_start, 0);
    EXPECT_EQ(scalar(r, "simulation", "warm-up (s)"), 0);
    EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets) (window)"), 50);
    EXPECT_EQ(scalar(r, "n.b", "Output Stream 0.Packets Sent (packets) (window)"), 50);
}

TEST(CoreWindow, UnknownStateVariableIsAScenarioErrorAndALongWarmUpNoWindow) {
    ScenarioBuilder b = counting_network();
    b.sc.counters.push_back({"n.a", "nosuch", FieldType::Int, {}});
    b.sc.sim.warmup = 10;
    try {
        run_simulation(b.sc, RunOptions{});
        FAIL() << "no error";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("process model \"core_probe\" of n.a has no state variable \"nosuch\""),
                  std::string::npos)
            << e.what();
    }
    // A duration cut to the warm-up or below: no window, nothing windowed.
    ScenarioBuilder c = counting_network();
    c.sc.sim.warmup = 100;
    RunResults r = run_simulation(c.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Completed);
    EXPECT_TRUE(std::isnan(r.window_start));
    EXPECT_TRUE(std::isnan(scalar(r, "n.a", "count (window)")));
    EXPECT_TRUE(std::isnan(scalar(r, "n.a", "Input Stream 0.Packets Received (packets) (window)")));
    EXPECT_EQ(scalar(r, "n.a", "Input Stream 0.Packets Received (packets)"), 50);
}
