// Mean and variance from a handle's name and arguments, against the fake
// kernel (which records the unknown-name messages).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dist/dist.h"
#include "fake_kernel.h"

namespace {

using fake_kernel::state;

// a and b are the two arguments passed to the load call, while mean and variance are what the
// handle must then report.
struct MomentCase {
    const char* name;
    double a, b;
    double mean, variance;
    bool unknown;  // reports the two unknown-name messages
};

// gtest finds this by argument-dependent lookup, so a failing case prints as, for example, "erlang
// (4, 10)".
void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.name << " (" << c.a << ", " << c.b << ")"; }

class Moments : public ::testing::TestWithParam<MomentCase> {
protected:
    void SetUp() override {
        fake_kernel::reset({"chi_square", "constant", "exponential", "normal", "poisson", "uniform", "fast_normal",
                            "erlang", "weibull"});
    }
};

const double pi = 3.14159265358979323846;

TEST_P(Moments, FromNameAndArguments) {
    const MomentCase& c = GetParam();
    DistHandle* h = oms_dist_load(c.name, c.a, c.b);
    ASSERT_NE(h, nullptr);
    state().messages.clear();  // the constant fallback's own message
    // The tolerance is relative, so an expected 0, such as the variance of a constant, must be
    // matched exactly.
    EXPECT_NEAR(oms_dist_mean_compute(h), c.mean, 1e-12 * std::fabs(c.mean)) << c.name;
    EXPECT_NEAR(oms_dist_variance_compute(h), c.variance, 1e-12 * std::fabs(c.variance)) << c.name;
    if (c.unknown) {
        // The one mean call and the one variance call above each add a message, in that order. The
        // assertion stops the test before a missing entry is indexed.
        ASSERT_EQ(state().messages.size(), 2u);
        EXPECT_EQ(state().messages[0].lines,
                  (std::vector<std::string>{"Unknown Distribution: Returning first argument as mean", "(null)"}));
        EXPECT_EQ(state().messages[1].lines,
                  (std::vector<std::string>{"Unknown Distribution: Returning seconds argument as variance", "(null)"}));
        // On every call, not once.
        oms_dist_mean_compute(h);
        EXPECT_EQ(state().messages.size(), 3u);
    } else {
        EXPECT_TRUE(state().messages.empty());
    }
}

// For erlang (4, 10) the mean is 10 and the variance 10 * 10 / 4 = 25; for uniform (2, 6) they are
// 4 and (6 - 2)^2 / 12. Weibull with shape 1 reduces to an exponential, hence 5 and 25.
INSTANTIATE_TEST_SUITE_P(
    Table, Moments,
    ::testing::Values(MomentCase{"chi_square", 3, 9, 3, 6, false}, MomentCase{"constant", 4, 9, 4, 0, false},
                      MomentCase{"exponential", 30, 9, 30, 900, false}, MomentCase{"normal", 5, 2, 5, 2, false},
                      MomentCase{"poisson", 7, 9, 7, 7, false}, MomentCase{"uniform", 2, 6, 4, 16.0 / 12.0, false},
                      MomentCase{"fast_normal", -1, 3, -1, 3, false}, MomentCase{"erlang", 4, 10, 10, 25, false},
                      MomentCase{"weibull", 1, 5, 5, 25, false},
                      // Shape 2, scale 3: 3 Gamma(1.5) and 9 (1 - pi / 4).
                      MomentCase{"weibull", 2, 3, 1.5 * std::sqrt(pi), 4.5 * (2.0 - pi / 2.0), false},
                      MomentCase{"oms_pareto", 2, 3, 2, 3, true}, MomentCase{"smoothed pareto", 1, 4, 1, 4, true},
                      // Fell back to a constant, but keeps its own name.
                      MomentCase{"foo", 6, 8, 6, 8, true}),
    [](const ::testing::TestParamInfo<MomentCase>& info) {
        // The index keeps test names unique, since weibull appears twice; "smoothed pareto"
        // becomes "11_smoothed_pareto".
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(MomentsOfScriptedFiles, AreThoseOfOneReplayCycle) {
    fake_kernel::reset({});
    state().files["values.txt"] = {"1", "2", "3"};
    DistHandle* h = oms_dist_load_from_string("scripted values.txt");
    ASSERT_NE(h, nullptr);
    // One cycle of 1, 2, 3 has mean 2 and variance (1 + 0 + 1) / 3, divided by the count and not
    // by the count less one.
    EXPECT_DOUBLE_EQ(oms_dist_mean_compute(h), 2.0);
    EXPECT_DOUBLE_EQ(oms_dist_variance_compute(h), 2.0 / 3.0);
    EXPECT_TRUE(state().messages.empty());

    // No such entry was put in the fake's files, so the read returns null and both moments must be
    // NaN.
    DistHandle* unread = oms_dist_load_from_string("scripted absent.txt");
    EXPECT_TRUE(std::isnan(oms_dist_mean_compute(unread)));
    EXPECT_TRUE(std::isnan(oms_dist_variance_compute(unread)));
}

}  // namespace
