// MSER-5 against a hand-worked series, a transient of known shape, and a
// run too short to tell.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "steady/mser.h"

using namespace cellsim::steady;

namespace {
// Five observations per batch mean, varying inside each batch.
std::vector<double> batches_of_five(const std::vector<double>& means) {
    std::vector<double> y;
    for (double z : means)
        for (double off : {-2.0, 1.0, 0.0, 3.0, -2.0}) y.push_back(z + off);
    return y;
}
}  // namespace

TEST(Mser5, HandWorkedSeries) {
    // Batch means z = 10, 6, 2, 4, 2, 4 (30 observations), d searched over
    // the first half, 0 .. 3 (and d = 4 shown for the curve's shape):
    //   d = 0: mean 28/6, squared deviations 136/3,  / 6^2 = 34/27 = 1.2593
    //   d = 1: mean 3.6,  squared deviations 11.2,   / 5^2 = 0.448
    //   d = 2: mean 3,    squared deviations 4,      / 4^2 = 0.25   <- least
    //   d = 3: mean 10/3, squared deviations 8/3,    / 3^2 = 8/27 = 0.2963
    //   d = 4: mean 3,    squared deviations 2,      / 2^2 = 0.5
    // so two batches (10 observations) are the transient.
    const std::vector<double> y = batches_of_five({10, 6, 2, 4, 2, 4});
    const std::vector<double> curve = mser_curve(y, 5, 2);
    const double expected[] = {34.0 / 27, 0.448, 0.25, 8.0 / 27};
    ASSERT_EQ(curve.size(), 4u);
    for (size_t d = 0; d < 4; ++d) EXPECT_NEAR(curve[d], expected[d], 1e-12) << d;
    const MserResult r = mser(y, 5, 2);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.batches, 6u);
    EXPECT_EQ(r.cut_batches, 2u);
    EXPECT_EQ(r.cut, 10u);
    EXPECT_DOUBLE_EQ(r.statistic, 0.25);
    EXPECT_FALSE(r.beyond_half);
    // A partial last batch is left out: the same answer.
    std::vector<double> longer = y;
    longer.insert(longer.end(), {100.0, -100.0, 7.0});
    EXPECT_EQ(mser(longer, 5, 2).cut, 10u);
}

TEST(Mser5, ExponentialStartUpInNoise) {
    // y_i = 100 (1 - e^{-i/50}) + N(0, 1): the bias falls below the standard
    // error of a 2000-sample mean (about 0.022) near i = 50 ln(5000) = 426;
    // MSER-5 cuts where the remaining bias stops paying for the lost data.
    std::mt19937_64 gen(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> y;
    for (int i = 0; i < 2000; ++i) y.push_back(100.0 * (1.0 - std::exp(-i / 50.0)) + noise(gen));
    const MserResult r = mser(y);
    ASSERT_TRUE(r.found);
    EXPECT_GE(r.cut, 200u);
    EXPECT_LE(r.cut, 600u);
    EXPECT_FALSE(r.beyond_half);
    // Stationary from the start: nothing (or next to nothing) is cut.
    std::vector<double> flat;
    for (int i = 0; i < 2000; ++i) flat.push_back(noise(gen));
    EXPECT_LE(mser(flat).cut, 200u);
}

TEST(Mser5, TrendToTheEndIsBeyondHalfAndShortSeriesFindNothing) {
    std::vector<double> y;
    for (int i = 0; i < 500; ++i) y.push_back(i < 400 ? i : 400 + (i % 2));
    const MserResult r = mser(y);
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.beyond_half);  // still falling at the half-way mark
    EXPECT_EQ(r.cut, 250u);
    // A quiet stretch just before the end does not win (the end effect).
    std::vector<double> lull;
    for (int i = 0; i < 1000; ++i) lull.push_back(i >= 950 ? 5.0 : (i * 7919 % 11) - 5.0 + 5.0);
    EXPECT_FALSE(mser(lull).beyond_half);
    EXPECT_LE(mser(lull).cut, 500u);
    EXPECT_FALSE(mser(std::vector<double>(99, 1.0)).found);  // 19 batches < 2 x 10
    EXPECT_TRUE(mser(std::vector<double>(100, 1.0)).found);
}
