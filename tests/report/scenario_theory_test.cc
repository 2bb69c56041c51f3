// The theory the report draws for a scenario: which formula, at which
// load, and whether it says exact or approximate; and, for one cell with
// short calls, the product form at the model's whole-second holding time
// against the simulation (the nominal mean is far off).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "common/splitmix64.h"
#include "report/scenario_theory.h"
#include "theory/admission_region.h"

namespace {

using namespace cellsim;

// Loads the fixture afresh on each call and applies the overrides in the order given, so no case
// sees another's settings.
Scenario short_calls(const std::vector<std::string>& sets) {
    Scenario sc = load_scenario(std::string(CELLSIM_TEST_FIXTURES) + "/report/short_calls.toml");
    for (const std::string& s : sets) apply_override(sc, s);
    return sc;
}

// Computed on the first call and kept, since every caller needs the same limits.
const std::vector<int>& tarq_region() {
    static const std::vector<int> limits = theory::region_limits(
        theory::open_admission_test(*theory::find_admission_test("tarq"), {}, CELLSIM_PLUGIN_DIR));
    return limits;
}

// The grid's side and the source's cell count are set together: 4 x 4 = 16 cells.
const std::string grid4 = "net.queue.Network Grid Size=4";
const std::string cells16 = "net.source.number of cells=16";

TEST(ScenarioTheory, ProductFormWheneverHandoversAreOffAndExactOnlyThere) {
    struct Case {
        const char* what;
        std::vector<std::string> sets;
        bool handovers;
        const char* says;  // in the method text
    };
    // Durations count in whole seconds, which decides the constant cases: a call of 70.5 s lasts
    // 70 s, so it ends before a stay of 71 s but reaches one of 70 s and is handed over once. A
    // stay of 20001 s outlasts the run of 20000 s.
    const Case cases[] = {
        {"one cell", {}, false, "exact in steady state"},
        {"one cell, exponential stays",
         {"net.queue.Handover Time=exponential (2)"},
         false,
         "hands its calls over to itself"},
        {"16 cells, constant (1e10)",
         {grid4, cells16},
         false,
         "\"Handover Time\" \"constant (1e10)\" is longer than the run"},
        {"16 cells, a stay longer than the run",
         {grid4, cells16, "net.queue.Handover Time=constant (20001)"},
         false,
         "longer than the run"},
        {"16 cells, constant calls end before a constant stay",
         {grid4, cells16, "net.source.Call Duration=constant (70.5)", "net.queue.Handover Time=constant (71)"},
         false,
         "every call ends before its \"Handover Time\""},
        {"16 cells, exponential stays",
         {grid4, cells16, "net.queue.Handover Time=exponential (2)"},
         true,
         "approximate"},
        {"16 cells, constant stays", {grid4, cells16, "net.queue.Handover Time=constant (3)"}, true, "approximate"},
        {"16 cells, a constant stay the calls reach",
         {grid4, cells16, "net.source.Call Duration=constant (70.5)", "net.queue.Handover Time=constant (70)"},
         true,
         "1 handovers per call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const report::ScenarioTheory t = report::scenario_theory(short_calls(c.sets));
        ASSERT_TRUE(t.determined) << t.why_not;
        EXPECT_EQ(t.handovers, c.handovers);
        EXPECT_NE(t.method().find(c.says), std::string::npos) << t.method();
        // The method text must also not make the opposite claim. The shortened word covers both
        // "approximate" and "approximation".
        EXPECT_EQ(t.method().find(c.handovers ? "exact" : "approximat"), std::string::npos) << t.method();
    }
}

TEST(ScenarioTheory, LoadsAreArrivalsTimesTheWholeSecondMean) {
    // 14 calls per second over the cells, 60 % of the other class.
    const report::ScenarioTheory exp5 = report::scenario_theory(short_calls({}));
    // An exponential time of mean 5 s cut to whole seconds has the mean e^-0.2 + e^-0.4 + ... = 1
    // / (e^0.2 - 1), about 4.5167 s, noticeably less than 5 s.
    EXPECT_NEAR(exp5.times.call_mean, 1 / std::expm1(0.2), 1e-12);
    EXPECT_NEAR(exp5.loads.other + exp5.loads.class0, 14 * 4.516655, 1e-4);
    EXPECT_NEAR(exp5.loads.other / (exp5.loads.other + exp5.loads.class0), 0.6, 1e-12);
    const report::ScenarioTheory constant = report::scenario_theory(
        short_calls({grid4, cells16, "net.source.Call Duration=constant (70.5)"}));
    EXPECT_EQ(constant.times.call_mean, 70.0);
    // Loads are per cell: 14 calls per second of 70 s each, spread over 16 cells, give 61.25
    // Erlangs.
    EXPECT_NEAR(constant.loads.other + constant.loads.class0, 14 * 70.0 / 16, 1e-9);
}

TEST(ScenarioTheory, NamesWhatStandsInTheWay) {
    struct Case {
        std::vector<std::string> sets;
        const char* says;
    };
    // Each case has one obstacle, and the reason must name it. Constants of 0.9 s and 0.5 s both
    // become 0 s. The handover cases use 16 cells because a single cell hands its calls over to
    // itself, whatever the stay.
    const Case cases[] = {
        {{"net.source.Call Interarrival Time=constant (0.07)"}, "Poisson arrivals"},
        {{"net.source.Call Duration=uniform (1, 9)"}, "\"Call Duration\""},
        {{"net.source.Call Duration=constant (0.9)"}, "every call lasts 0 s"},
        {{grid4, cells16, "net.queue.Handover Time=uniform (1, 2)"}, "\"Handover Time\""},
        {{grid4, cells16, "net.queue.Handover Time=constant (0.5)"}, "cut to 0 s"},
    };
    for (const Case& c : cases) {
        const report::ScenarioTheory t = report::scenario_theory(short_calls(c.sets));
        EXPECT_FALSE(t.determined) << c.sets.back();
        EXPECT_NE(t.why_not.find(c.says), std::string::npos) << t.why_not;
    }
}

// An absent scalar gives NaN, which carries through the ratio and the mean and makes the final
// comparisons fail, so a renamed statistic can't pass unnoticed.
double scalar(const RunResults& r, const std::string& module, const std::string& name) {
    for (const ScalarRecord& s : r.scalars)
        if (s.module == module && s.name == name) return s.value;
    return std::nan("");
}

// Six runs of 20000 s, about 280000 calls each: the replications' 99 %
// Student-t interval holds the product form at the whole-second load, and
// the product form at the nominal 70 Erlangs lies many half-widths away.
TEST(ScenarioTheory, ShortCallsMatchTheWholeSecondTheory) {
    Scenario sc = short_calls({});
    const report::ScenarioTheory t = report::scenario_theory(sc);
    ASSERT_TRUE(t.determined);
    const double exact = report::theory_blocking(t, tarq_region());
    // The nominal load is 14 calls per second times 5 s, 70 Erlangs, split 60 to 40 into 42 and
    // 28.
    const double nominal = theory::product_form_blocking(tarq_region(), {42.0, 28.0}).overall;
    std::vector<double> blocking;
    uint64_t seeds = 1;  // mixed, as a campaign derives its replications' seeds
    for (int k = 0; k < 6; ++k) {
        // The shift clears the top bit, so the seed stays below 2^63.
        sc.sim.seed = splitmix64_next(seeds) >> 1;
        RunOptions opt;
        opt.console_off = true;
        const RunResults r = run_simulation(sc, opt);
        ASSERT_EQ(r.status, RunStatus::Completed);
        // Drops and arrivals are both the windowed counts, so the ratio covers one and the same
        // period.
        blocking.push_back(scalar(r, "net.queue", "newcall_drop (window)") /
                           scalar(r, "net.queue", "Input Stream 0.Packets Received (packets) (window)"));
    }
    double mean = 0, ss = 0;
    for (double b : blocking) mean += b / blocking.size();
    for (double b : blocking) ss += (b - mean) * (b - mean);
    // The sample variance over the number of runs is the squared standard error of the mean. The
    // factor 4.032 belongs to 5 degrees of freedom, so another number of runs needs another
    // quantile.
    const double half = 4.032 * std::sqrt(ss / (blocking.size() - 1) / blocking.size());  // t(0.995, 5)
    EXPECT_NEAR(mean, exact, half) << "whole-second theory " << exact;
    // This also guards the check above: runs that scatter widely would give an interval broad
    // enough to hold almost any theory, but then the nominal value would no longer lie ten
    // half-widths away.
    EXPECT_GT(std::fabs(nominal - mean), 10 * half) << "nominal theory " << nominal;
}

}  // namespace
