// The sampling procedures against their formulas, with the kernel's uniform
// numbers scripted.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dist/dist.h"
#include "scripted_uniform.h"

namespace {

// The draw is a callable because it must run after the script is set; the expected value is
// computed beforehand, when the case is built.
struct FormulaCase {
    std::string label;
    std::vector<double> uniforms;  // what the kernel hands out
    int draws;                     // how many of them the procedure takes
    std::function<double()> draw;  // the procedure under test
    double expected;               // the formula on the non-zero uniforms
};

void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.label; }

class SamplingFormula : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(SamplingFormula, MatchesFormulaBitForBit) {
    const FormulaCase& c = GetParam();
    // Scripting also clears the counters, so the draw count and flags checked below belong to this
    // case alone.
    scripted_uniform::script(c.uniforms);
    double result = c.draw();
    // Equality is exact, so each expected formula has to keep an order of operations that rounds
    // to the same double. Rearranging a product in the table can fail a case by one last bit.
    EXPECT_EQ(result, c.expected) << c.label;
    EXPECT_EQ(scripted_uniform::draws(), c.draws) << c.label;
    EXPECT_FALSE(scripted_uniform::overrun()) << c.label;
    EXPECT_TRUE(scripted_uniform::limits_were_one()) << c.label;
}

const double e_m1 = std::exp(-1.0);

// Each zero in a script is a number the procedure must discard and draw again, so it counts in
// draws but not in the formula. For a = 3 and b = 2 the smoothed pareto body at 0.5 gives about
// 1.04, below a, and the tail at 0.05 gives about 4.94, above it.
INSTANTIATE_TEST_SUITE_P(
    Procedures, SamplingFormula,
    ::testing::Values(
        FormulaCase{
            "exponential", {0.25}, 1, [] { return oms_dist_exponential_outcome(30.0); }, std::log(0.25) * -30.0},
        FormulaCase{"exponential redraws zeros",
                    {0.0, 0.0, 0.8},
                    3,
                    [] { return oms_dist_exponential_outcome(2.0); },
                    std::log(0.8) * -2.0},
        FormulaCase{
            "pareto", {0.3}, 1, [] { return oms_dist_pareto_outcome(2.0, 1.5); }, std::pow(0.3, -1.0 / 1.5) * 2.0},
        FormulaCase{"pareto redraws zero",
                    {0.0, 0.6},
                    2,
                    [] { return oms_dist_pareto_outcome(4.0, 3.0); },
                    std::pow(0.6, -1.0 / 3.0) * 4.0},
        // exp(-2) = 0.135...: 0.5 takes the exponential body, 0.05 the tail.
        FormulaCase{"smoothed pareto body",
                    {0.5},
                    1,
                    [] { return oms_dist_smoothed_pareto_outcome(3.0, 2.0); },
                    std::log(0.5) * -1.0 * 3.0 / 2.0},
        FormulaCase{"smoothed pareto tail",
                    {0.05},
                    1,
                    [] { return oms_dist_smoothed_pareto_outcome(3.0, 2.0); },
                    std::pow(0.05, -1.0 / 2.0) * (e_m1 * 3.0)},
        FormulaCase{"smoothed pareto redraws zero",
                    {0.0, 0.5},
                    2,
                    [] { return oms_dist_smoothed_pareto_outcome(3.0, 2.0); },
                    std::log(0.5) * -1.0 * 3.0 / 2.0},
        // b = 2: w = (e^2 + 1) u / 2, so u = 0.9 gives w >= 1 and u = 0.1 gives w < 1.
        FormulaCase{"smoothed pareto first, log branch",
                    {0.9},
                    1,
                    [] { return oms_dist_smoothed_pareto_first_outcome(5.0, 2.0); },
                    [] {
                        // Here w = 8.389 * 0.9 / 2 = 3.775, at least 1, so the log branch applies.
                        double w = ((2.0 - 1.0) * std::exp(2.0) + 1.0) * 0.9 / 2.0;
                        // The log argument is 6.550 * 0.9 / 6.650 = 0.886, and its log times -2.5
                        // gives about 0.301, below a = 5.
                        return std::log((2.0 * w - 1.0) * 0.9 / (2.0 * w - 0.9)) * (5.0 * -1.0 / 2.0);
                    }()},
        FormulaCase{"smoothed pareto first, power branch",
                    {0.0, 0.1},
                    2,
                    [] { return oms_dist_smoothed_pareto_first_outcome(5.0, 2.0); },
                    [] {
                        // The leading zero is discarded, so u = 0.1 and w = 8.389 * 0.1 / 2 =
                        // 0.419, below 1. The power is then 1 / w = 2.384, and times 5 the result
                        // is about 11.92, above a.
                        double w = ((2.0 - 1.0) * std::exp(2.0) + 1.0) * 0.1 / 2.0;
                        return std::pow(w, 1.0 / (1.0 - 2.0)) * 5.0;
                    }()},
        FormulaCase{"box-muller",
                    {0.3, 0.7},
                    2,
                    [] { return oms_dist_normal_box_mueller_outcome(10.0, 2.0); },
                    2.0 * (std::cos(6.2831852 * 0.7) * std::sqrt(std::log(0.3) * -2.0)) + 10.0},
        FormulaCase{"box-muller redraws each zero separately",
                    {0.0, 0.3, 0.0, 0.0, 0.7},
                    5,
                    [] { return oms_dist_normal_box_mueller_outcome(10.0, 2.0); },
                    2.0 * (std::cos(6.2831852 * 0.7) * std::sqrt(std::log(0.3) * -2.0)) + 10.0}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) {
        // The labels stay distinct after this replacement, so no index is needed, unlike a table
        // that repeats a name.
        std::string name;
        for (char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(SmoothedPareto, BranchesMeetAtExactlyA) {
    for (double a : {1.0, 2.5, 7.0, 100.0}) {
        for (double b : {0.5, 1.0, 2.0, 3.0}) {
            // At t = exp(-b) the body gives b * a / b = a, and the tail gives e * exp(-1) * a = a,
            // so both formulas agree there on paper. The checks below hold the rounded results to
            // that as well.
            double t = std::exp(-1.0 * b);
            scripted_uniform::script({t});
            EXPECT_EQ(oms_dist_smoothed_pareto_outcome(a, b), a) << "a=" << a << " b=" << b;
            // Just above t the body stays at or below a; just below it the
            // tail starts at or above a.
            scripted_uniform::script({std::nextafter(t, 1.0)});
            EXPECT_LE(oms_dist_smoothed_pareto_outcome(a, b), a);
            scripted_uniform::script({std::nextafter(t, 0.0)});
            double tail = oms_dist_smoothed_pareto_outcome(a, b);
            EXPECT_GE(tail, a);
            // The tail goes through a power, so it may exceed a by rounding, but only by a
            // relative 1e-12.
            EXPECT_NEAR(tail, a, a * 1e-12);
        }
    }
}

TEST(BoxMuller, UsesTheDecimalAngleFactorAndCarriesNothing) {
    // The angle factor differs from two pi by about 1e-7, which at u2 = 0.9 shifts the angle
    // enough to change the double. The assertion below confirms this, as otherwise the test could
    // not tell the two factors apart.
    const double u1 = 0.42, u2 = 0.9;
    const double r = std::sqrt(std::log(u1) * -2.0);
    const double with_factor = std::cos(6.2831852 * u2) * r;
    const double with_two_pi = std::cos(2.0 * M_PI * u2) * r;
    ASSERT_NE(with_factor, with_two_pi);  // the factor is visible in the draws
    // The same pair is scripted twice, so two calls that share nothing must return the same value.
    scripted_uniform::script({u1, u2, u1, u2});
    EXPECT_EQ(oms_dist_normal_box_mueller_outcome(0.0, 1.0), with_factor);
    // A second call draws two new numbers: no second value is kept back.
    EXPECT_EQ(oms_dist_normal_box_mueller_outcome(0.0, 1.0), with_factor);
    // Two calls at two numbers each; a procedure that kept the sine half for later would stop at
    // 2.
    EXPECT_EQ(scripted_uniform::draws(), 4);
}

TEST(Lognormal, ParametersOfMeanZeroAreZero) {
    for (double variance : {0.0, 1.0, 25.0, -3.0}) {
        // Starting from 7 shows that both outputs are really written, not merely left at zero.
        double mu = 7.0, sigma = 7.0;
        // The general formulas would divide by the squared mean and take its log, so mean 0 needs
        // its own result, whatever the variance, even a negative one.
        oms_dist_lognormal_parameters_get(0.0, variance, &mu, &sigma);
        EXPECT_EQ(mu, 0.0);
        EXPECT_EQ(sigma, 0.0);
    }
}

TEST(Lognormal, ParametersGiveBackMeanAndVariance) {
    struct {
        double mean, variance;
    } cases[] = {{10.0, 4.0}, {1.0, 1.0}, {0.5, 2.0}, {300.0, 90000.0}};
    for (auto c : cases) {
        double mu = 0, sigma = 0;
        oms_dist_lognormal_parameters_get(c.mean, c.variance, &mu, &sigma);
        // For mean 10 and variance 4, q = log(1.04) = 0.0392, so sigma is about 0.198 and mu about
        // 2.283.
        double q = std::log(c.variance / (c.mean * c.mean) + 1.0);
        EXPECT_EQ(sigma, std::sqrt(q));
        EXPECT_EQ(mu, std::log(c.mean) - q / 2.0);
        // The lognormal moments of (mu, sigma) are the ones asked for.
        EXPECT_NEAR(std::exp(mu + sigma * sigma / 2.0), c.mean, c.mean * 1e-12);
        // Subtracting 1 from a value near 1, such as 1.04, loses leading digits, hence a looser
        // tolerance than for the mean.
        EXPECT_NEAR((std::exp(sigma * sigma) - 1.0) * std::exp(2.0 * mu + sigma * sigma), c.variance,
                    c.variance * 1e-9);
    }
    EXPECT_EQ(oms_dist_lognormal_from_normal_outcome(1.5), std::exp(1.5));
}

}  // namespace
