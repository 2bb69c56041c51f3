// The analysis of a run from a series whose path is known: the detected
// point, the windowed values of warmup = "auto", the batch values of a
// windowed metric, and the warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "steady/run_analysis.h"

using namespace cellsim;
using namespace cellsim::steady;

namespace {

double scalar(const RunResults& r, const std::string& module, const std::string& name) {
    for (const ScalarRecord& s : r.scalars)
        if (s.module == module && s.name == name) return s.value;
    return std::nan("");
}

// 400 samples 10 s apart: the occupancy climbs by 1 per sample to 100 at
// t = 1000 s, then alternates 100 / 101; calls arrive 2 per sample, drops
// 1 in 4 samples from then on.
RunResults ramp_run() {
    auto s = std::make_shared<SampledSeries>(
        std::vector<SampledSeries::Column>{{"net.queue", "newcall_drop"},
                                           {"net.queue", "Input Stream 0.Packets Received (packets)"},
                                           {"net.queue", "Total Occupancy (packets)"}});
    double drops = 0;
    for (int i = 0; i < 400; ++i) {
        if (i > 100 && i % 4 == 0) drops += 1;
        const double row[3] = {drops, 2.0 * i, i < 100 ? double(i) : 100.0 + (i % 2)};
        s->append(10.0 * i, row);
    }
    RunResults r;
    r.end_time = 3990;
    r.series = s;
    r.scalars.push_back({"net.queue", "newcall_drop", drops, false});
    return r;
}

}  // namespace

TEST(RunAnalysis, AutoWarmUpWindowsTheCountsFromTheDetectedPoint) {
    Scenario sc;
    sc.sim.duration = 3990;
    sc.sim.warmup_auto = true;
    sc.sim.series_interval = 10;
    RunResults r = ramp_run();
    const std::vector<std::string> warnings = analyse_run(sc, r);
    EXPECT_TRUE(warnings.empty()) << warnings[0];
    const double t = scalar(r, window_module, transient_name);
    // The ramp ends at sample 100; MSER-5 cuts at a batch boundary at or just after it.
    EXPECT_GE(t, 1000);
    EXPECT_LE(t, 1100);
    EXPECT_EQ(r.window_start, t);
    EXPECT_EQ(scalar(r, window_module, warmup_name), t);
    EXPECT_DOUBLE_EQ(scalar(r, window_module, transient_share_name), t / 3990);
    const int first = static_cast<int>(t / 10);
    EXPECT_EQ(scalar(r, "net.queue", "Input Stream 0.Packets Received (packets) (window)"), 2.0 * (399 - first));
    double drops_before = 0;
    for (int i = 0; i <= first; ++i) drops_before += (i > 100 && i % 4 == 0);
    EXPECT_EQ(scalar(r, "net.queue", "newcall_drop (window)"), scalar(r, "net.queue", "newcall_drop") - drops_before);
    EXPECT_TRUE(std::isnan(scalar(r, "net.queue", "Total Occupancy (packets) (window)")));  // a level, not a count

    // Batch means of the windowed ratio: every batch sees 1 drop in 8 calls.
    analysis::DerivedMetrics metrics(
        {{"ratio", "{newcall_drop (window)} / {Input Stream 0.Packets Received (packets) (window)}", {}},
         {"whole", "{newcall_drop}", {}}});
    add_batch_means(r, metrics, 10);
    ASSERT_EQ(r.vectors.size(), 1u);  // "whole" uses no windowed value
    EXPECT_EQ(r.vectors[0].module, "metrics");
    EXPECT_EQ(r.vectors[0].name, "ratio (batch means)");
    ASSERT_EQ(r.vectors[0].values.size(), 10u);
    EXPECT_EQ(r.vectors[0].times.back(), 3990);
    for (double v : r.vectors[0].values) EXPECT_NEAR(v, 1.0 / 8, 0.02);
}

TEST(RunAnalysis, BatchValuesOfACountAreOnTheScaleOfTheRunsTotal) {
    Scenario sc;
    sc.sim.duration = 3990;
    sc.sim.warmup_auto = true;
    sc.sim.series_interval = 10;
    RunResults r = ramp_run();
    analyse_run(sc, r);
    const double calls = scalar(r, "net.queue", "Input Stream 0.Packets Received (packets) (window)");
    analysis::DerivedMetrics metrics({{"calls", "{Input Stream 0.Packets Received (packets) (window)}", {}},
                                      {"half calls", "{calls} / 2", {}},
                                      {"ratio", "{newcall_drop (window)} / {calls}", {}},
                                      {"calls plus one", "{calls} + 1", {}}});
    add_batch_means(r, metrics, 10);
    std::map<std::string, std::vector<double>> batches;
    for (const VectorRecord& v : r.vectors) batches[v.name] = v.values;
    // Two calls per sample everywhere: every batch gives the window's count.
    ASSERT_EQ(batches["calls (batch means)"].size(), 10u);
    for (double v : batches["calls (batch means)"]) EXPECT_NEAR(v, calls, 1e-9 * calls);
    for (double v : batches["half calls (batch means)"]) EXPECT_NEAR(v, calls / 2, 1e-9 * calls);
    for (double v : batches["ratio (batch means)"]) EXPECT_NEAR(v, 1.0 / 8, 0.02);
    EXPECT_EQ(batches.count("calls plus one (batch means)"), 0u) << "neither a count nor a ratio: no batch interval";
}

TEST(RunAnalysis, AShortRunWarnsAndATransientAfterTheWarmUpIsANote) {
    Scenario sc;
    sc.sim.duration = 3990;
    sc.sim.warmup = 500;
    sc.sim.series_interval = 10;
    RunResults r = ramp_run();
    std::vector<std::string> notes;
    EXPECT_TRUE(analyse_run(sc, r, &notes).empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("after the warm-up (500 s)"), std::string::npos) << notes[0];
    EXPECT_EQ(analysis::window_notes(2000, 1500, 0.4).size(), 0u);
    EXPECT_EQ(analysis::window_notes(1000, 1500, 0.5).size(), 0u);  // the warning says more

    EXPECT_EQ(analysis::window_warnings(2000, 1500, 0.4).size(), 0u);
    ASSERT_EQ(analysis::window_warnings(2000, 1500, 0.5).size(), 1u);
    EXPECT_NE(analysis::window_warnings(2000, 1500, 0.5)[0].find("half the run or more"), std::string::npos);
    EXPECT_EQ(analysis::window_warnings(0, std::nan(""), 0).size(), 0u);
}
