// Sample moments of every kernel distribution against its documented
// moments. The seed is fixed, so the test is deterministic; the tolerances
// are five standard errors for N draws, so a wrong argument meaning (a
// variance taken as a deviation, a mean as a rate) fails by far.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "random/random.h"
#include "kernel/api/kernel_api.h"

namespace {

constexpr int kDraws = 200000;

struct MomentCase {
    const char* name;
    double a, b;
    double mean, variance;
};

double gamma_fn(double x) { return std::exp(std::lgamma(x)); }

// The weibull row of the moments table, as the models compute it.
double weibull_mean(double a, double b) { return gamma_fn(1.0 / a) * (b / a); }
double weibull_variance(double a, double b) {
    return (b * b / a) * (2.0 * gamma_fn(2.0 / a) - gamma_fn(1.0 / a) * gamma_fn(1.0 / a) / a);
}

const MomentCase kCases[] = {
    // Rows of the models' moments table: mean and variance from a and b.
    {"chi_square", 3, 0, 3, 2.0 * 3},
    {"constant", 2.5, 7, 2.5, 0},
    {"exponential", 2, 0, 2, 2.0 * 2},
    {"normal", 1, 4, 1, 4},
    {"fast_normal", -3, 0.25, -3, 0.25},
    {"poisson", 3.5, 0, 3.5, 3.5},  // product of uniforms
    {"poisson", 250, 0, 250, 250},  // transformed rejection
    {"uniform", 2, 6, 4, 16.0 / 12.0},
    {"erlang", 3, 6, 6, 6.0 * 6.0 / 3},
    {"weibull", 1.5, 2, weibull_mean(1.5, 2), weibull_variance(1.5, 2)},
    {"weibull", 1, 3, 3, 9},
    // The others, as documented in random/distribution.h.
    {"gamma", 0.5, 2, 1, 2},  // shape below 1
    {"gamma", 4, 0.5, 2, 1},
    {"lognormal", 2, 1, 2, 1},
    {"uniform_int", 1, 6, 3.5, 35.0 / 12.0},
    {"uniform_int", -2.5, 2.5, 0, 2},  // the integers -2 .. 2
    {"bernoulli", 0.3, 0, 0.3, 0.21},
    {"binomial", 20, 0.2, 4, 3.2},      // inversion
    {"binomial", 1000, 0.3, 300, 210},  // transformed rejection
    {"binomial", 50, 0.9, 45, 4.5},     // p above one half
    {"geometric", 0.25, 0, 3, 12},      // failures before the first success
};

void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name << " (" << c.a << ", " << c.b << ")"; }

class DistributionMoments : public ::testing::TestWithParam<MomentCase> {};

TEST_P(DistributionMoments, SampleMomentsMatch) {
    const MomentCase& c = GetParam();
    cellsim::random::seed_run(20240611);
    KernelDist d = prim_dist_load(c.name, c.a, c.b);
    ASSERT_NE(d, nullptr) << c.name;

    // Welford for the mean and the second central moment, then a second
    // pass over the kept draws for the fourth.
    std::vector<double> x(kDraws);
    double mean = 0, m2 = 0;
    for (int i = 0; i < kDraws; ++i) {
        x[i] = prim_dist_outcome(d);
        ASSERT_TRUE(std::isfinite(x[i])) << c.name << " draw " << i;
        double delta = x[i] - mean;
        mean += delta / (i + 1);
        m2 += delta * (x[i] - mean);
    }
    double var = m2 / (kDraws - 1);
    double m4 = 0;
    for (double v : x) m4 += std::pow(v - mean, 4);
    m4 /= kDraws;

    if (c.variance == 0) {
        EXPECT_EQ(mean, c.mean);
        EXPECT_EQ(var, 0.0);
        return;
    }
    double mean_tol = 5.0 * std::sqrt(c.variance / kDraws);
    double var_tol = 5.0 * std::sqrt((m4 - var * var) / kDraws);
    EXPECT_NEAR(mean, c.mean, mean_tol) << c.name << " (" << c.a << ", " << c.b << ")";
    EXPECT_NEAR(var, c.variance, var_tol) << c.name << " (" << c.a << ", " << c.b << ")";
}

INSTANTIATE_TEST_SUITE_P(KernelDistributions, DistributionMoments, ::testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.name) + "_" + std::to_string(info.index);
});

}  // namespace
