// The run's generator and the kernel distributions' draws: seeding,
// the uniform formula, ranges, the name list and invalid arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "random/random.h"
#include "kernel/api/kernel_api.h"

namespace {

// A mixed sequence touching every transform, so any hidden state (a
// carried normal, a cached value) would show as a difference.
std::vector<double> mixed_sequence(uint64_t seed) {
    // Equal loads share one distribution, so a second call in this process draws from the same
    // objects as the first. State that seeding does not reset would show up there.
    cellsim::random::seed_run(seed);
    std::vector<KernelDist> ds;
    for (const auto& name : cellsim::random::distribution_names()) {
        // Each pair must be valid for its name: an invalid one draws NaN, which never equals
        // itself and would fail the comparison of sequences. The uniforms get 1.5 to 9, binomial
        // 40 trials at 0.5.
        double a = name == "binomial" ? 40 : (name == "bernoulli" || name == "geometric" ? 0.4 : 1.5);
        double b = name == "binomial" ? 0.5 : (name == "uniform" || name == "uniform_int" ? 9 : 2);
        ds.push_back(prim_dist_load(name.c_str(), a, b));
    }
    std::vector<double> out;
    for (int round = 0; round < 50; ++round) {
        for (KernelDist d : ds) out.push_back(prim_dist_outcome(d));
        out.push_back(prim_dist_uniform(1.0));
    }
    return out;
}

TEST(RunGenerator, SameSeedSameSequenceOtherSeedOther) {
    std::vector<double> first = mixed_sequence(7);
    std::vector<double> again = mixed_sequence(7);
    std::vector<double> other = mixed_sequence(8);
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], again[i]) << "draw " << i;
    EXPECT_NE(first, other);
}

TEST(RunGenerator, EngineIsTheStandardMersenneTwister) {
    // The standard fixes the 10000th output of a default-seeded
    // mt19937_64; seed_run(5489) is the default seed.
    cellsim::random::seed_run(5489);
    uint64_t v = 0;
    for (int i = 0; i < 10000; ++i) v = cellsim::random::next_bits();
    EXPECT_EQ(v, 9981545732273789042ull);
}

TEST(RunGenerator, UniformIsTopFiftyThreeBitsTimesLimit) {
    std::mt19937_64 reference(99);
    cellsim::random::seed_run(99);
    // The reference is not reseeded between limits, so a draw that took two engine outputs would
    // put all later comparisons out of step.
    for (double limit : {1.0, 3.0, 1e-3, 86400.0}) {
        for (int i = 0; i < 100; ++i) {
            // Dropping 11 of 64 bits leaves 53, which a double holds exactly, and scaling by a
            // power of two is exact as well. Only the multiplication by limit can round, so the
            // test can ask for exact equality.
            double expected = static_cast<double>(reference() >> 11) * 0x1.0p-53 * limit;
            EXPECT_EQ(prim_dist_uniform(limit), expected);
        }
    }
}

TEST(RunGenerator, UniformStaysBelowItsLimit) {
    cellsim::random::seed_run(3);
    double lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        double u = prim_dist_uniform(1.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_LT(lo, 1e-4);
    EXPECT_GT(hi, 1 - 1e-4);
    // The largest value the formula can give, times limits that are not
    // powers of two, still rounds below the limit.
    const double top = 1.0 - 0x1.0p-53;
    // With limit 3 the exact product lies 3 * 2^-53 below 3, where doubles are 2^-51 apart. That
    // is three quarters of a step, so it rounds to 3 - 2^-51 and not to 3.
    for (double limit : {3.0, 0.1, 1.5, 86400.0, 1e300, 7.000000000000001}) EXPECT_LT(top * limit, limit) << limit;
}

TEST(KernelDistributions, NamesAreSortedAndEachLoads) {
    const auto& names = cellsim::random::distribution_names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    std::set<std::string> expected = {"bernoulli",   "binomial",    "chi_square", "constant",    "erlang",
                                      "exponential", "fast_normal", "gamma",      "geometric",   "lognormal",
                                      "normal",      "poisson",     "uniform",    "uniform_int", "weibull"};
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    // Arguments are not judged at load: binomial with b = 2 has a probability above 1 and must
    // still give a handle.
    for (const auto& n : names) EXPECT_NE(prim_dist_load(n.c_str(), 1, 2), nullptr) << n;
}

TEST(KernelDistributions, UnknownNamesLoadNothing) {
    for (const char* name : {"oms_pareto", "smoothed pareto", "Normal", "normal ", "", "scripted"})
        EXPECT_EQ(prim_dist_load(name, 1, 2), nullptr) << '"' << name << '"';
    EXPECT_EQ(prim_dist_load(nullptr, 1, 2), nullptr);
    // A failed load can be passed straight to a draw, which answers NaN.
    EXPECT_TRUE(std::isnan(prim_dist_outcome(nullptr)));
}

TEST(KernelDistributions, EqualLoadsShareOneDistribution) {
    // Sharing goes by value, not spelling: 300 and 3e2 are the same double.
    EXPECT_EQ(prim_dist_load("exponential", 300, 0), prim_dist_load("exponential", 3e2, 0.0));
    EXPECT_NE(prim_dist_load("exponential", 300, 0), prim_dist_load("exponential", 300, 1));
    EXPECT_NE(prim_dist_load("normal", 1, 2), prim_dist_load("fast_normal", 1, 2));
}

struct InvalidCase {
    const char* name;
    double a, b;
};

TEST(KernelDistributions, InvalidArgumentsDrawNaNAndConsumeNothing) {
    const double nan = std::nan("");
    // The meaning of a and b depends on the name. Some rows fail as a pair: 5 to 1 is reversed,
    // and 3.2 to 3.8 holds no integer.
    const InvalidCase cases[] = {
        {"normal", 0, -1},        {"fast_normal", 0, -0.5}, {"exponential", -1, 0},   {"poisson", -2, 0},
        {"poisson", HUGE_VAL, 0}, {"poisson", nan, 0},      {"gamma", 0, 1},          {"gamma", -1, 1},
        {"erlang", 0, 5},         {"chi_square", 0, 0},     {"weibull", 0, 1},        {"lognormal", 0, 1},
        {"lognormal", 2, -1},     {"uniform", 5, 1},        {"uniform", 0, HUGE_VAL}, {"uniform_int", 3.2, 3.8},
        {"uniform_int", 0, 1e17}, {"bernoulli", 1.5, 0},    {"binomial", 2.5, 0.5},   {"binomial", 10, 1.1},
        {"binomial", -1, 0.5},    {"geometric", 0, 0},      {"geometric", 1.2, 0},
    };
    for (const auto& c : cases) {
        cellsim::random::seed_run(11);
        KernelDist d = prim_dist_load(c.name, c.a, c.b);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_TRUE(std::isnan(prim_dist_outcome(d))) << c.name << " (" << c.a << ", " << c.b << ")";
        // Nothing drawn: the stream goes on as if the call had not been made.
        double next = prim_dist_uniform(1.0);
        // Reseeding yields the first output for seed 11 again. Had the invalid draw consumed one,
        // next would come from the second output instead.
        cellsim::random::seed_run(11);
        EXPECT_EQ(next, prim_dist_uniform(1.0)) << c.name;
    }
}

TEST(KernelDistributions, DiscreteDrawsStayInTheirSupport) {
    cellsim::random::seed_run(5);
    KernelDist die = prim_dist_load("uniform_int", 1, 6);
    KernelDist binom = prim_dist_load("binomial", 12, 0.7);
    KernelDist geo = prim_dist_load("geometric", 1.0, 0);
    KernelDist coin = prim_dist_load("bernoulli", 1.0, 0);
    std::set<double> faces;
    for (int i = 0; i < 20000; ++i) {
        double f = prim_dist_outcome(die);
        // Comparing the set at the end proves two things at once: every face turns up, and no
        // fraction or value outside 1 to 6 does.
        faces.insert(f);
        double k = prim_dist_outcome(binom);
        ASSERT_TRUE(k >= 0 && k <= 12 && k == std::floor(k)) << k;
        ASSERT_EQ(prim_dist_outcome(geo), 0.0);  // success at once: no failures
        ASSERT_EQ(prim_dist_outcome(coin), 1.0);
    }
    EXPECT_EQ(faces, (std::set<double>{1, 2, 3, 4, 5, 6}));
    // Equal bounds are a valid range of one value, unlike the reversed 5 to 1 among the invalid
    // cases.
    KernelDist u = prim_dist_load("uniform", 2, 2);
    EXPECT_EQ(prim_dist_outcome(u), 2.0);
}

}  // namespace
