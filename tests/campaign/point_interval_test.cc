// The intervals of a point: Student-t, clipped for probabilities and
// widened by their clumped counts, the exact upper bound when no
// replication saw an event, batch means for one run, and none (saying why)
// for one run without them.
#include <gtest/gtest.h>

#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>

#include "campaign/point_interval.h"

using namespace cellsim::campaign;
using namespace cellsim::analysis;

TEST(PointInterval, BinomialUpperBoundAgainstKnownValues) {
    struct Case {
        double trials, events, level, expected, tolerance;
    } cases[] = {
        {10, 0, 0.95, 1 - std::pow(0.05, 0.1), 1e-12},  // 0.2589: 1 - (1 - level)^(1/n) for no event
        {10, 0, 0.975, 0.30850, 1e-5},                  // the two-sided 95 % Clopper-Pearson table value
        {100, 0, 0.95, 0.029513, 1e-6},                 // near the rule of three, 3 / n
        {10, 1, 0.95, 0.39416, 1e-5},                   // (1-p)^10 + 10 p (1-p)^9 = 0.05
        {20000, 0, 0.95, 1 - std::pow(0.05, 1.0 / 20000), 1e-12},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(binomial_upper_bound(c.trials, c.events, c.level), c.expected, c.tolerance)
            << c.trials << " " << c.events;
    EXPECT_TRUE(std::isnan(binomial_upper_bound(0, 0, 0.95)));
}

TEST(PointInterval, ZeroEventsInEveryReplicationGiveTheUpperBoundFromPooledTrials) {
    // Ten runs of 5000 calls without a drop: 50000 pooled trials.
    const std::vector<double> zeros(10, 0.0);
    const EventCounts none{std::vector<double>(10, 0.0), std::vector<double>(10, 5000.0)};
    const PointInterval iv = point_interval(zeros, 0.95, none);
    EXPECT_EQ(iv.method, "upper bound");
    EXPECT_EQ(iv.summary.ci_lo, 0);
    EXPECT_NEAR(iv.summary.ci_hi, 5.99e-5, 1e-7);  // 1 - 0.05^(1/50000)
    EXPECT_GT(iv.summary.halfwidth, 0);            // so --until does not call it met
    EXPECT_NE(iv.note.find("50000 trials"), std::string::npos);
    // Not a probability: the plain interval of width 0.
    EXPECT_EQ(point_interval(zeros, 0.95).summary.halfwidth, 0);
}

TEST(PointInterval, ProbabilitiesStayInTheUnitInterval) {
    // A spread that takes the t interval below 0: clipped there; the
    // counts (33 events, dispersion 3.7) reach further up.
    const std::vector<double> v{0.010, 0.012, 0.0, 0.011};
    const PointInterval plain = point_interval(v, 0.95);
    ASSERT_LT(plain.summary.ci_lo, 0);
    EXPECT_EQ(plain.method, "t");
    const PointInterval p = point_interval(v, 0.95, EventCounts{{10, 12, 0, 11}, {1000, 1000, 1000, 1000}});
    EXPECT_EQ(p.method, "counts");
    EXPECT_EQ(p.summary.ci_lo, 0);
    EXPECT_GT(p.summary.ci_hi, plain.summary.ci_hi);
    EXPECT_LT(p.summary.ci_hi, 1);
    // Another level: a wider interval.
    EXPECT_GT(point_interval(v, 0.99).summary.halfwidth, plain.summary.halfwidth);
}

TEST(PointInterval, OneRunHasBatchMeansOrNoIntervalAndSaysWhy) {
    const PointInterval none = point_interval({0.01}, 0.95);
    EXPECT_EQ(none.method, "none");
    EXPECT_TRUE(std::isnan(none.summary.ci_lo));
    EXPECT_NE(none.note.find("1 run"), std::string::npos);

    const std::vector<double> batches{0.010, 0.012, 0.009, 0.011, 0.013, 0.008, 0.010, 0.012, 0.011, 0.009};
    const PointInterval b = point_interval({0.0105}, 0.95, EventCounts{{105}, {10000}}, &batches);
    EXPECT_EQ(b.method, "batch means");
    const Summary s = summarize(batches, 0.95);
    EXPECT_DOUBLE_EQ(b.summary.halfwidth, s.halfwidth);
    EXPECT_EQ(b.summary.mean, 0.0105);  // around the run's own value
    EXPECT_DOUBLE_EQ(b.summary.ci_hi, 0.0105 + s.halfwidth);
    EXPECT_NE(b.note.find("10 batches"), std::string::npos);
}

// Clumped events: the counts' interval on the effective trials, and the
// zero-event bound on the campaign's effective trials.
TEST(PointInterval, ClumpedEventsWidenTheIntervalByTheirDispersion) {
    // Ten replications of 1000 trials; the events come in threes.
    const EventCounts clumps{{0, 3, 0, 0, 6, 0, 3, 0, 0, 0}, std::vector<double>(10, 1000.0)};
    // p = 0.0012, expected 1.2 per run: chi2 = (7 * 1.44 + 2 * 3.24 + 23.04) / 1.2 = 33, over 9 dof.
    const Dispersion d = event_dispersion(clumps);
    EXPECT_EQ(d.dof, 9);
    EXPECT_NEAR(d.value(), 33.0 / 9, 1e-9);
    std::vector<double> v;
    for (double e : clumps.events) v.push_back(e / 1000);
    const PointInterval iv = point_interval(v, 0.95, clumps);
    EXPECT_EQ(iv.method, "counts");
    // 12 / 3.67 effective events are few: the dispersion at its 75 % upper
    // bound, 33 / 5.899 (the 25 % quantile of chi-squared with 9 dof).
    const double upper = 33 / boost::math::quantile(boost::math::chi_squared_distribution<double>(9), 0.25);
    EXPECT_NEAR(upper, 5.594, 1e-3);
    const auto [lo, hi] = binomial_interval(10000 / upper, 12 / upper, 0.95);
    EXPECT_EQ(iv.summary.ci_lo, 0);  // the t interval's, clipped, reaches lower
    EXPECT_GT(lo, 0);
    EXPECT_DOUBLE_EQ(iv.summary.ci_hi, hi);
    EXPECT_GT(hi, summarize(v).ci_hi);
    EXPECT_DOUBLE_EQ(iv.summary.halfwidth, hi / 2);
    // With independent trials the same interval is the plain Clopper-Pearson one.
    const auto [plo, phi] = binomial_interval(10000, 12, 0.95);
    EXPECT_LT(plo, 0.0012);
    EXPECT_NEAR(phi, 0.002096, 1e-5);  // the table value for 12 in 10000
    EXPECT_LT(phi, hi);

    // No event: the bound on the effective trials of the campaign's clumping.
    const EventCounts none{std::vector<double>(10, 0.0), std::vector<double>(10, 1000.0)};
    const std::vector<double> zeros(10, 0.0);
    const PointInterval z = point_interval(zeros, 0.95, none, nullptr, Dispersion{36, 9, 1000});
    EXPECT_EQ(z.method, "upper bound");
    EXPECT_NEAR(z.summary.ci_hi, 1 - std::pow(0.05, 4.0 / 10000), 1e-9);
    EXPECT_NE(z.note.find("2500 effective trials"), std::string::npos) << z.note;
    EXPECT_NEAR(point_interval(zeros, 0.95, none).summary.ci_hi, 1 - std::pow(0.05, 1.0 / 10000), 1e-15);
    // A dispersion below 1 is sampling noise: trials never count for more than themselves.
    EXPECT_NEAR(point_interval(zeros, 0.95, none, nullptr, Dispersion{4.5, 9, 1000}).summary.ci_hi,
                1 - std::pow(0.05, 1.0 / 10000), 1e-15);
}
