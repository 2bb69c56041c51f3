// The search of `cellsim dimension` against curves whose root is known:
// a rising, convex metric (0.02 at 70 exactly) observed with a per-seed
// effect common to every point (as common random numbers give) and noise
// of each run. Its interval holds the root at about its level over many
// seeds; the cases it must refuse end with their own status.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "campaign/dimension_search.h"
#include "common/splitmix64.h"
#include "loss_coverage.h"

namespace cc = cellsim::campaign;

namespace {

struct Curve {
    double (*mean)(double) = [](double x) { return 0.02 * std::exp((x - 70) / 10); };
    double common = 0.05;  // relative per-seed effect
    double own = 0.002;    // absolute noise of each run
    uint64_t campaign = 1;
    int64_t runs = 0;

    std::vector<std::vector<double>> operator()(const std::vector<double>& xs, int64_t reps) {
        std::vector<std::vector<double>> v(xs.size());
        for (size_t j = 0; j < xs.size(); ++j)
            for (int64_t k = 0; k < reps; ++k) {
                std::normal_distribution<double> z;
                std::mt19937_64 seed_rng(cellsim::splitmix64_mix(campaign * 1000003 + static_cast<uint64_t>(k)));
                std::mt19937_64 run_rng(cellsim::splitmix64_mix(seed_rng() ^ std::bit_cast<uint64_t>(xs[j])));
                const double shared = z(seed_rng);
                v[j].push_back(mean(xs[j]) * (1 + common * shared) + own * z(run_rng));
                ++runs;
            }
        return v;
    }
};

cc::DimensionSearchOptions range_60_90(double precision = 0.5) {
    cc::DimensionSearchOptions o;
    o.lo = 60;
    o.hi = 90;
    o.precision = precision;
    return o;
}

}  // namespace

TEST(DimensionTarget, ParsesBothComparisonsAndRefusesTheRest) {
    const cc::DimensionTarget a = cc::DimensionTarget::parse("blocking probability <= 0.02");
    EXPECT_EQ(a.metric, "blocking probability");
    EXPECT_TRUE(a.at_most);
    EXPECT_EQ(a.bound, 0.02);
    const cc::DimensionTarget b = cc::DimensionTarget::parse("net.queue:carried>=1e3");
    EXPECT_EQ(b.metric, "net.queue:carried");
    EXPECT_FALSE(b.at_most);
    EXPECT_EQ(b.bound, 1000);
    for (const char* bad : {"blocking probability", "<=0.02", "m<=", "m<=0.02x", "m<=nan", "m=0.02"})
        EXPECT_THROW(cc::DimensionTarget::parse(bad), std::invalid_argument) << bad;
}

// Noiseless straight lines: the root exactly, an interval of no width;
// with noise, the interval is where zero lies inside the line's band.
TEST(DimensionLine, InvertsTheBandOfTheReplicationsLines) {
    const std::vector<double> xs{1, 2, 3};
    const cc::RootInterval exact = cc::line_root(xs, {{2, 2}, {1, 1}, {0, 0}}, 0.95);
    EXPECT_DOUBLE_EQ(exact.root, 3);
    EXPECT_DOUBLE_EQ(exact.low, 3);
    EXPECT_DOUBLE_EQ(exact.high, 3);
    // Two replications whose lines are parallel, offset by +-0.1: the root
    // 2 +- t(0.975, 1) * 0.1 / sqrt(2) over a slope of -1.
    const cc::RootInterval noisy = cc::line_root(xs, {{1.1, 0.9}, {0.1, -0.1}, {-0.9, -1.1}}, 0.95);
    EXPECT_DOUBLE_EQ(noisy.root, 2);
    EXPECT_NEAR(noisy.high - 2, 12.7062 * 0.1, 1e-3);
    EXPECT_NEAR(2 - noisy.low, 12.7062 * 0.1, 1e-3);
    // A flat line has no bounded interval.
    const cc::RootInterval flat = cc::line_root(xs, {{0.1, -0.1}, {-0.1, 0.1}, {0.1, -0.1}}, 0.95);
    EXPECT_TRUE(std::isnan(flat.low));
}

// Over 400 independent campaigns, from the range and from a theory root
// 5 units off, the 95 % interval holds the exact root 70 within the
// binomial range of its level, and its half-width meets the precision.
TEST(DimensionSearch, IntervalHoldsTheRootAtItsLevel) {
    const cc::DimensionTarget target = cc::DimensionTarget::parse("m<=0.02");
    for (const std::optional<double> start : {std::optional<double>{}, std::optional<double>{75}}) {
        loss_coverage::Coverage c;
        for (uint64_t k = 1; k <= 400; ++k) {
            Curve curve;
            curve.campaign = k;
            cc::DimensionSearchOptions o = range_60_90();
            o.start = start;
            const cc::DimensionResult r = cc::dimension_search(target, o, std::ref(curve));
            ASSERT_EQ(r.status, cc::DimensionStatus::Found) << r.message;
            ASSERT_LE((r.high - r.low) / 2, o.precision);
            c.add(r.low <= 70 && 70 <= r.high);
        }
        EXPECT_TRUE(c.holds(0.95)) << c.str();
        std::printf("from %s: %s\n", start ? "a theory root" : "the range", c.str().c_str());
    }
}

// The same seeds take the same path: a resumed search reads the same runs.
TEST(DimensionSearch, SameSeedsSameRoot) {
    const cc::DimensionTarget target = cc::DimensionTarget::parse("m<=0.02");
    Curve a, b;
    const cc::DimensionResult ra = cc::dimension_search(target, range_60_90(), std::ref(a));
    const cc::DimensionResult rb = cc::dimension_search(target, range_60_90(), std::ref(b));
    EXPECT_EQ(ra.root, rb.root);
    EXPECT_EQ(ra.stages.size(), rb.stages.size());
}

TEST(DimensionSearch, RefusesWhatItCannotAnswer) {
    struct Case {
        const char* name;
        const char* target;
        double (*mean)(double);
        int64_t max_reps;
        cc::DimensionStatus status;
        const char* says;
    } cases[] = {
        {"met nowhere", "m<=0.001", nullptr, 400, cc::DimensionStatus::MetNowhere, "met nowhere"},
        {"met everywhere", "m<=0.5", nullptr, 400, cc::DimensionStatus::MetEverywhere, "met everywhere"},
        {"wrong direction", "m>=0.02", nullptr, 400, cc::DimensionStatus::NotMonotone, "not monotone"},
        {"a dip", "m<=0.02", [](double x) { return 0.02 + 0.01 * std::cos((x - 60) / 30 * 2 * M_PI); }, 400,
         cc::DimensionStatus::NotMonotone, "not monotone"},
        {"too few replications", "m<=0.02", nullptr, 12, cc::DimensionStatus::NotConverged, "did not reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Curve curve;
        if (c.mean) curve.mean = c.mean;
        cc::DimensionSearchOptions o = range_60_90(c.max_reps < 400 ? 0.05 : 0.5);
        o.max_reps = c.max_reps;
        const cc::DimensionResult r = cc::dimension_search(cc::DimensionTarget::parse(c.target), o, std::ref(curve));
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}
