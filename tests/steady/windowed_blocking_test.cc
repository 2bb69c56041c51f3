// The windowed new-call blocking of one TARQ cell without handovers against
// the product-form loss formula over the cell's admission region (the
// region `cellsim capacity` prints, from the library's own test): exact for
// Poisson arrivals whatever the holding times, so the simulation must find
// it within its statistical error.
#include <gtest/gtest.h>

#include <cmath>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "theory/admission_region.h"
#include "theory/loss_formula.h"

using namespace cellsim;

namespace {
double scalar(const RunResults& r, const std::string& module, const std::string& name) {
    for (const ScalarRecord& s : r.scalars)
        if (s.module == module && s.name == name) return s.value;
    return std::nan("");
}
}  // namespace

TEST(WindowedBlocking, SingleCellWithoutHandoversMatchesTheLossFormula) {
    Scenario sc = load_scenario(std::string(CELLSIM_TEST_FIXTURES) + "/steady/single_cell.toml");
    const std::vector<int> limits = theory::region_limits(
        theory::open_admission_test(*theory::find_admission_test("tarq"), {}, CELLSIM_PLUGIN_DIR));
    // 70 Erlangs, 60 % of the calls of the other class; whole-second
    // durations hold 999.5 s on average instead of 1000 s.
    const double load = 70.0 * 999.5 / 1000.0;
    const double theory = theory::product_form_blocking(limits, {0.6 * load, 0.4 * load}).overall;
    ASSERT_NEAR(theory, 0.0466, 0.001);  // the region and the formula as `cellsim capacity --offered 42,28` prints

    for (uint64_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        sc.sim.seed = seed;
        RunOptions opt;
        opt.console_off = true;
        const RunResults r = run_simulation(sc, opt);
        ASSERT_EQ(r.status, RunStatus::Completed);
        EXPECT_EQ(scalar(r, "net.queue", "handover_total (window)"), 0);
        const double calls = scalar(r, "net.queue", "Input Stream 0.Packets Received (packets) (window)");
        const double blocked = scalar(r, "net.queue", "newcall_drop (window)") / calls;
        ASSERT_GT(calls, 130000);  // 1.99e6 s of window at one call per 14.3 s
        // About 6500 refusals: a binomial standard error of 0.0006; refusals
        // come in bursts (the cell stays full for a while), so allow 5 of them.
        EXPECT_NEAR(blocked, theory, 0.003) << "simulated " << blocked << ", loss formula " << theory;
    }
}
