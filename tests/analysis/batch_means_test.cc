// Batch boundaries, the lag-1 correlation check and the interval.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/batch_means.h"

using namespace cellsim::analysis;

// With rows 0 to 11 and 5 batches, each batch spans 11 / 5 = 2 intervals, so the first boundary is
// 11 - 5 * 2 = 1.
TEST(BatchMeans, BoundariesEndAtTheLastRow) {
    struct Case {
        size_t first, last, batches;
        std::vector<size_t> expected;
    } cases[] = {
        {0, 10, 5, {0, 2, 4, 6, 8, 10}},
        {0, 11, 5, {1, 3, 5, 7, 9, 11}},  // the remainder goes at the start
        {3, 7, 4, {3, 4, 5, 6, 7}},
        {3, 6, 4, {}},  // fewer intervals than batches
        {5, 5, 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(batch_boundaries(c.first, c.last, c.batches), c.expected) << c.last;
}

TEST(BatchMeans, Lag1CorrelationAndItsLimit) {
    // The deviations from the mean 3 are -2 to 2: neighbouring products add up to 4, squares to
    // 10.
    EXPECT_DOUBLE_EQ(lag1_correlation({1, 2, 3, 4, 5}), 0.4);   // 4 / 10
    EXPECT_DOUBLE_EQ(lag1_correlation({1, -1, 1, -1}), -0.75);  // -3 / 4
    // A constant series has no variance to divide by.
    EXPECT_TRUE(std::isnan(lag1_correlation({1, 1, 1})));
    EXPECT_TRUE(std::isnan(lag1_correlation({1, 2})));
    // The value agrees with 1.645 / sqrt(20).
    EXPECT_NEAR(lag1_limit(20), 0.3678, 1e-4);

    const BatchInterval trend = batch_interval({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.95);
    EXPECT_EQ(trend.batches, 10u);
    EXPECT_DOUBLE_EQ(trend.mean, 5.5);
    EXPECT_TRUE(trend.correlated);  // 0.7 > 0.52
    // t(0.975, 9) = 2.2622; s = sqrt(55/6)
    EXPECT_NEAR(trend.halfwidth, 2.262157 * std::sqrt(55.0 / 6.0) / std::sqrt(10.0), 1e-5);
    // The correlation here is -5/6: strong but negative, and only positive correlation raises the
    // flag.
    EXPECT_FALSE(batch_interval({1, -1, 1, -1, 1, -1}, 0.95).correlated);
}
