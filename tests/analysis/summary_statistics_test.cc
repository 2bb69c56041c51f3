// Student-t quantiles and the summary statistics of a list of values.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "analysis/summary_statistics.h"

using namespace cellsim::analysis;

// The quantile takes the cumulative probability q, not the confidence level: 0.975 leaves 2.5% in
// the upper tail, which is the two-sided 95% interval used by the summaries below.
TEST(StudentT, QuantilesMatchTheTable) {
    struct Case {
        double q, dof, t;
    } cases[] = {
        {0.975, 1, 12.7062047}, {0.975, 2, 4.3026527},   {0.975, 4, 2.7764451}, {0.975, 9, 2.2621572},
        {0.975, 29, 2.0452296}, {0.975, 120, 1.9799304}, {0.95, 10, 1.8124611}, {0.995, 5, 4.0321430},
    };
    // The table has seven decimals, so its own rounding is at most 5e-8; the tolerance leaves ten
    // times that.
    for (const Case& c : cases) EXPECT_NEAR(student_t_quantile(c.q, c.dof), c.t, 5e-7) << c.q << " " << c.dof;
    EXPECT_TRUE(std::isnan(student_t_quantile(0.975, 0)));
    EXPECT_TRUE(std::isnan(student_t_quantile(1.0, 5)));
}

TEST(Summary, WorkedExampleOfFiveReplications) {
    // mean 11, s^2 = (1+1+4+0+4)/4 = 2.5, half-width t(0.975,4) * sqrt(2.5/5).
    Summary s = summarize({10, 12, 9, 11, 13});
    EXPECT_EQ(s.n, 5);
    EXPECT_DOUBLE_EQ(s.mean, 11.0);
    EXPECT_NEAR(s.stddev, std::sqrt(2.5), 1e-12);
    EXPECT_NEAR(s.halfwidth, 2.7764451052 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(s.ci_lo, 9.0367567, 1e-6);
    EXPECT_NEAR(s.ci_hi, 12.9632433, 1e-6);
}

TEST(Summary, NaNsLeftOutAndDegenerateCases) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Summary s = summarize({nan, 4, nan, 6});
    EXPECT_EQ(s.n, 2);
    EXPECT_DOUBLE_EQ(s.mean, 5);
    // The values 4 and 6 give s^2 = (1 + 1) / 1 = 2, so s / sqrt(n) is sqrt(2) / sqrt(2) = 1 and
    // the half-width is t itself.
    EXPECT_NEAR(s.halfwidth, 12.7062047 * std::sqrt(2.0) / std::sqrt(2.0), 1e-6);

    Summary one = summarize({3});
    EXPECT_EQ(one.n, 1);
    EXPECT_DOUBLE_EQ(one.mean, 3);
    // One value leaves n - 1 = 0 degrees of freedom, so the mean is known but no interval is.
    EXPECT_TRUE(std::isnan(one.halfwidth));

    Summary none = summarize({nan});
    EXPECT_EQ(none.n, 0);
    EXPECT_TRUE(std::isnan(none.mean));

    Summary same = summarize({2, 2, 2});
    EXPECT_DOUBLE_EQ(same.halfwidth, 0);

    // Infinity counts as a value, unlike NaN, and carries through to the mean.
    Summary infinite = summarize({1, inf});
    EXPECT_EQ(infinite.mean, inf);
}

TEST(Summary, KeepsDigitsOfLargeNearlyEqualValues) {
    // The naive sum-of-squares formula loses every digit here.
    Summary s = summarize({1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16});
    // Deviations from the mean 1e9 + 10 are -6, -3, 3 and 6: (36 + 9 + 9 + 36) / 3 = 30.
    EXPECT_NEAR(s.stddev * s.stddev, 30.0, 1e-6);
}
