// The whole-second means the loss formulas use, against direct sums over
// the cut distributions, and the handovers per call against the cell
// controller's own timer rule (plan_call_timer) applied stay by stay.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/call_timer.h"
#include "runtime/whole_seconds.h"
#include "theory/whole_seconds.h"

namespace {

using cellsim::theory::DrawnTime;
using Kind = DrawnTime::Kind;

// P(floor X = k) for X exponential with mean x.
double cut_exponential_pmf(double x, int k) { return std::exp(-k / x) - std::exp(-(k + 1) / x); }

TEST(WholeSeconds, CutIsTheModelsCut) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double draw : {-5.0, -0.5, 0.0, 0.3, 0.999, 1.0, 69.99, 70.5, 1e9, 2147483646.5, 2147483647.0, 1e10, inf, nan})
        EXPECT_EQ(cellsim::theory::whole_seconds(draw), (double)::whole_seconds(draw)) << draw;
}

TEST(WholeSeconds, ExponentialMeanIsTheDirectSum) {
    // sum_k k P(floor X = k), summed until the terms vanish; the closed form
    // 1 / (e^(1/x) - 1) lies half a second below x for long calls and far
    // below it for short ones.
    for (double x : {0.05, 0.3, 1.0, 2.5, 10.0, 70.0, 900.0, 5000.0}) {
        double sum = 0;
        for (int k = 1; k < 60 * x + 100; k++) sum += k * cut_exponential_pmf(x, k);
        const double mean = cellsim::theory::whole_second_mean({Kind::exponential, x});
        EXPECT_NEAR(mean, sum, 1e-9 * (1 + sum)) << x;
        EXPECT_NEAR(mean, 1 / std::expm1(1 / x), 1e-9 * (1 + sum)) << x;
    }
    EXPECT_NEAR(cellsim::theory::whole_second_mean({Kind::exponential, 70.0}), 69.50119, 1e-5);
    EXPECT_EQ(cellsim::theory::whole_second_mean({Kind::exponential, 0.0}), 0.0);
    // Draws of 2^31 - 1 s or more are held for 2^31 - 1 s.
    EXPECT_LT(cellsim::theory::whole_second_mean({Kind::exponential, 1e12}), 2147483647.0);
    EXPECT_EQ(cellsim::theory::whole_second_mean({Kind::constant, 70.5}), 70.0);
    EXPECT_EQ(cellsim::theory::whole_second_mean({Kind::constant, 1e10}), 2147483647.0);
    EXPECT_EQ(cellsim::theory::whole_second_mean({Kind::constant, -3.0}), 0.0);
}

// Expected handovers of a call with r seconds left, for every r up to
// `longest`, by the controller's rule over the cut stay's distribution
// `stay_pmf` (stays above r end the call). A stay of 0 hands over at once
// and keeps r, so E(r) appears on both sides.
std::vector<double> handovers_by_rule(int longest, const std::vector<double>& stay_pmf) {
    std::vector<double> e(longest + 1, 0.0);
    for (int r = 0; r <= longest; r++) {
        double again = 0, rest = 0;
        for (int n = 0; n <= r && n < (int)stay_pmf.size(); n++) {
            const CallTimerPlan plan = plan_call_timer(r, n + 0.5);  // a draw in [n, n + 1)
            if (plan.ends) continue;
            if (plan.remain_after == r) again += stay_pmf[n];
            else rest += stay_pmf[n] * (1 + e[plan.remain_after]);
        }
        e[r] = (again + rest) / (1 - again);
    }
    return e;
}

TEST(WholeSeconds, HandoversPerCallFollowTheControllersRule) {
    struct Case {
        DrawnTime call, stay;
    };
    const Case cases[] = {
        {{Kind::exponential, 70.0}, {Kind::exponential, 20.0}},
        {{Kind::exponential, 30.0}, {Kind::exponential, 0.7}},  // most stays cut to 0
        {{Kind::constant, 70.5}, {Kind::exponential, 9.0}},
        {{Kind::constant, 70.5}, {Kind::constant, 7.9}},   // stays of 7 s: 10 handovers
        {{Kind::constant, 70.5}, {Kind::constant, 70.2}},  // 70 >= 70: one handover
        {{Kind::constant, 70.5}, {Kind::constant, 71.0}},  // none
        {{Kind::exponential, 40.0}, {Kind::constant, 13.0}},
    };
    for (const Case& c : cases) {
        const int longest = c.call.kind == Kind::constant ? (int)c.call.value : (int)(50 * c.call.value);
        std::vector<double> stay_pmf;
        for (int n = 0; n <= longest; n++)
            stay_pmf.push_back(c.stay.kind == Kind::constant ? (n == (int)c.stay.value ? 1.0 : 0.0)
                                                             : cut_exponential_pmf(c.stay.value, n));
        const std::vector<double> e = handovers_by_rule(longest, stay_pmf);
        double expected = 0;
        if (c.call.kind == Kind::constant) expected = e[longest];
        else
            for (int d = 0; d <= longest; d++) expected += cut_exponential_pmf(c.call.value, d) * e[d];
        EXPECT_NEAR(cellsim::theory::handovers_per_call(c.call, c.stay), expected, 1e-9 * (1 + expected))
            << cellsim::theory::drawn_time_text(c.call) << " " << cellsim::theory::drawn_time_text(c.stay);
    }
    EXPECT_TRUE(std::isinf(cellsim::theory::handovers_per_call({Kind::exponential, 70}, {Kind::constant, 0.5})));
    EXPECT_EQ(cellsim::theory::handovers_per_call({Kind::exponential, 70}, {Kind::constant, 1e10}), 0.0);
}

}  // namespace
