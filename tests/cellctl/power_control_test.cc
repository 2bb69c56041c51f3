// The single-mode admission test on plain call counts and service lists:
// the decisions and powers of worked examples, order independence, and
// cells of more than 200 calls (there is no fixed capacity).
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/tarq/tarq_admission_test.h"

namespace {

struct CountCase {
    const char* what;
    int n_other;
    int n_class0;
    int accept;
    double p_other;    // expected power of the other-class calls (0: none)
    double p_class0;   // expected power of the class-0 calls (0: none)
    double tolerance;  // relative
};

// Powers of worked examples, to their four digits.
const CountCase count_cases[] = {
    {"one class-0 call", 0, 1, 1, 0, 2.058e-4, 3e-4},   {"one other-class call", 1, 0, 1, 7.644e-5, 0, 3e-4},
    {"one of each", 1, 1, 1, 7.941e-5, 2.088e-4, 3e-4}, {"182 class-0 calls", 0, 182, 1, 0, 0.02026, 3e-4},
    {"183 class-0 calls", 0, 183, 0, 0, 0.0439, 3e-3},  {"200 other-class calls", 200, 0, 1, 1.283e-4, 0, 3e-4},
};

class CountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTest, DecisionAndPowers) {
    const CountCase& c = GetParam();
    const int n = c.n_other + c.n_class0;
    std::vector<float> p(n);
    EXPECT_EQ(tarq_admit_counts(c.n_other, c.n_class0, p.data()), c.accept);
    for (int k = 0; k < n; k++) {
        const double want = k < c.n_other ? c.p_other : c.p_class0;
        EXPECT_NEAR(p[k], want, want * c.tolerance) << "call " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Design, CountTest, ::testing::ValuesIn(count_cases), [](const auto& info) {
    std::string s = info.param.what;
    std::replace_if(
        s.begin(), s.end(), [](char ch) { return !isalnum((unsigned char)ch); }, '_');
    return s;
});

TEST(PowerControl, MixedCellAtTheCrossClassLimit) {
    std::vector<float> p(80);
    ASSERT_EQ(tarq_admit_counts(20, 59, p.data()), 1);
    EXPECT_NEAR(*std::max_element(p.begin(), p.begin() + 79), 0.01809, 0.01809 * 3e-4);

    ASSERT_EQ(tarq_admit_counts(20, 60, p.data()), 0);
    for (int k = 0; k < 80; k++) {
        EXPECT_LT(p[k], -0.115 + 0.0005) << "call " << k;
        EXPECT_GT(p[k], -0.130 - 0.0005) << "call " << k;
    }
}

TEST(PowerControl, EmptyCellIsAccepted) {
    EXPECT_EQ(tarq_admit_counts(0, 0, nullptr), 1);
    EXPECT_EQ(tarq_admit_services(nullptr, 0, nullptr, nullptr), 1);
}

// The call order puts the other class first, so any subqueue order of the
// same calls gives the same powers, bit for bit.
TEST(PowerControl, SubqueueOrderDoesNotMatter) {
    std::vector<int> service(79, 0);
    std::fill(service.begin(), service.begin() + 20, 3);  // any nonzero value is the other class
    std::vector<float> sorted(79);
    const int decision = tarq_admit_services(service.data(), 79, nullptr, sorted.data());
    std::mt19937 gen(7);
    for (int round = 0; round < 5; round++) {
        std::shuffle(service.begin(), service.end(), gen);
        std::vector<float> p(79);
        EXPECT_EQ(tarq_admit_services(service.data(), 79, nullptr, p.data()), decision);
        EXPECT_EQ(p, sorted) << "round " << round;
    }
    const int first_class0[] = {0, 1};
    const int first_other[] = {1, 0};
    std::vector<float> a(2), b(2);
    EXPECT_EQ(tarq_admit_services(first_class0, 2, nullptr, a.data()), 1);
    EXPECT_EQ(tarq_admit_services(first_other, 2, nullptr, b.data()), 1);
    EXPECT_EQ(a, b);
}

// Storage is sized by the number of calls: a cell of other-class calls is
// judged correctly well past 200 calls. In a one-class cell every power is
// noise / (gain * (1/gamma - 0.1 (N - 1))), so the other class stays
// admissible up to 491 calls.
TEST(PowerControl, CellsBeyondTwoHundredCalls) {
    const double gain = admit_path_gain(ADMIT_DISTANCE);
    for (int n : {250, 400, 491}) {
        std::vector<float> p(n);
        EXPECT_EQ(tarq_admit_counts(n, 0, p.data()), 1) << n;
        const double want = ADMIT_NOISE / (gain * (1.0 / ADMIT_GAMMA_OTHER - 0.1 * (n - 1)));
        EXPECT_NEAR(p[0], want, want * 0.05) << n;
        EXPECT_NEAR(p[n - 1], want, want * 0.05) << n;
    }
    EXPECT_EQ(tarq_admit_counts(492, 0, nullptr), 0);  // where `cellsim capacity` stops
    EXPECT_EQ(tarq_admit_counts(210, 1, nullptr), 1);
}

// No admissible solution shows up as infinite or NaN powers, which reject:
// a zero gain gives a zero pivot (infinite power), two zero gains 0/0.
TEST(PowerControl, InfiniteAndNanPowersReject) {
    const float gamma[] = {ADMIT_GAMMA_CLASS0, ADMIT_GAMMA_CLASS0};
    const float zero_gain[] = {0.0f, 0.0f};
    for (int n : {1, 2}) {
        const PowerSystem sys = {n, 0, gamma, zero_gain, -ADMIT_CROSS_COUPLING};
        float p[2] = {0, 0};
        EXPECT_EQ(power_system_admit(&sys, nullptr, p), 0) << n;
        EXPECT_FALSE(std::isfinite(p[0])) << n;
    }
}

}  // namespace
