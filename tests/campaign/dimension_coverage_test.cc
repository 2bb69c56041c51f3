// How often `cellsim dimension`'s interval holds the exact root: one TARQ
// cell without handovers, whose blocking is the product form over its
// admission region, dimensioned for 2 % blocking over independent seeds.
// A lean version for the suite (calls of 100 s, short runs); bench/dimension
// has the long one.
#include <gtest/gtest.h>

#include <cstdio>

#include "dimension_coverage.h"

using namespace dimension_coverage;

TEST(DimensionCoverage, IntervalHoldsTheProductFormRoot) {
    Experiment e = one_cell(std::string(CELLSIM_TEST_FIXTURES) + "/steady/single_cell.toml", /*run=*/11000,
                            /*warmup=*/1000);
    e.precision = 1.5;  // bench/dimension runs 0.5
    const double root = exact_root(e, CELLSIM_PLUGIN_DIR);
    LossSetup at = e.setup;
    at.erlangs = root;
    ASSERT_NEAR(exact_blocking(at, CELLSIM_PLUGIN_DIR), 0.02, 1e-9);
    ASSERT_GT(root, e.lo + 1);
    ASSERT_LT(root, e.hi - 1);
    Coverage c;
    int64_t runs = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const cc::DimensionResult r = dimension(e, seed * 7919, runs, seed % 2 ? std::optional<double>{} : root + 2);
        ASSERT_EQ(r.status, cc::DimensionStatus::Found) << r.message;
        EXPECT_LE((r.high - r.low) / 2, e.precision);
        c.add(r.low <= root && root <= r.high);
    }
    EXPECT_TRUE(c.holds(0.95)) << c.str();
    std::printf("root %.4f Erlangs: %s, %lld runs\n", root, c.str().c_str(), static_cast<long long>(runs));
}
