// The product-form blocking over an admission region and the handover
// fixed point, checked against Erlang's loss formula, the Kaufman-Roberts
// recursion (an independent algorithm for linear regions) and examples
// worked by hand; and the region taken from the model library's own test.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "theory/admission_region.h"
#include "theory/erlang_b.h"
#include "theory/loss_formula.h"

namespace {

using namespace cellsim::theory;

// limits[n1] for the region b1 n1 + b0 n0 <= capacity.
std::vector<int> linear_region(int capacity, int b1, int b0) {
    std::vector<int> limits;
    for (int n1 = 0; b1 * n1 <= capacity; n1++) limits.push_back((capacity - b1 * n1) / b0);
    return limits;
}

// Kaufman-Roberts: q(j) j = sum_k A_k b_k q(j - b_k) over occupied units j;
// class k is refused in the units above capacity - b_k.
Blocking kaufman_roberts(int capacity, int b1, double a1, int b0, double a0) {
    std::vector<double> q(capacity + 1, 0.0);
    q[0] = 1;
    for (int j = 1; j <= capacity; j++) {
        double s = 0;
        if (j >= b1) s += a1 * b1 * q[j - b1];
        if (j >= b0) s += a0 * b0 * q[j - b0];
        q[j] = s / j;
    }
    double total = 0, r1 = 0, r0 = 0;
    for (int j = 0; j <= capacity; j++) {
        total += q[j];
        if (j > capacity - b1) r1 += q[j];
        if (j > capacity - b0) r0 += q[j];
    }
    return {r1 / total, r0 / total, (a1 * r1 + a0 * r0) / (total * (a1 + a0))};
}

TEST(ErlangB, KnownValues) {
    // Values from the standard Erlang B tables and by hand: B(1, A) = A / (1 + A).
    EXPECT_DOUBLE_EQ(erlang_b(0, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(erlang_b(1, 1.0), 0.5);
    EXPECT_NEAR(erlang_b(2, 1.0), 0.2, 1e-15);              // (1/2) / (1 + 1 + 1/2)
    EXPECT_NEAR(erlang_b(10, 5.0), 0.018384570336, 1e-11);  // table: 1.84 %
    EXPECT_NEAR(erlang_b(30, 20.0), 0.0084575, 1e-6);       // table: 0.85 %
    EXPECT_NEAR(erlang_b(100, 80.0), 0.00400, 5e-5);        // table: 0.4 %
}

TEST(ProductForm, OneClassIsErlangB) {
    // A region with room for one class only, and a region of a single row.
    for (int c : {0, 1, 7, 60, 250})
        for (double a : {0.3, 5.0, 55.0, 240.0}) {
            const Blocking only_other = product_form_blocking(std::vector<int>(c + 1, 0), {a, 0.0});
            EXPECT_NEAR(only_other.other, erlang_b(c, a), 1e-12 * (1 + erlang_b(c, a))) << c << " " << a;
            EXPECT_NEAR(only_other.overall, only_other.other, 1e-15);
            const Blocking only_class0 = product_form_blocking({c}, {0.0, a});
            EXPECT_NEAR(only_class0.class0, erlang_b(c, a), 1e-12) << c << " " << a;
            EXPECT_DOUBLE_EQ(only_class0.other, 1.0);  // no room for the other class at all
        }
}

TEST(ProductForm, CompleteSharingIsErlangBOfTheTotal) {
    // n1 + n0 <= C with both classes: every arrival sees the same Erlang B.
    const Blocking b = product_form_blocking(linear_region(20, 1, 1), {8.0, 6.5});
    EXPECT_NEAR(b.other, erlang_b(20, 14.5), 1e-13);
    EXPECT_NEAR(b.class0, erlang_b(20, 14.5), 1e-13);
}

TEST(ProductForm, TwoClassWorkedByHand) {
    // n1 + 2 n0 <= 2, A1 = A0 = 1: states (0,0) 1, (1,0) 1, (2,0) 1/2,
    // (0,1) 1; G = 7/2. Class 0 is refused in (1,0), (2,0), (0,1): 5/7; the
    // other class in (2,0), (0,1): 3/7; overall (3/7 + 5/7) / 2 = 4/7.
    const Blocking b = product_form_blocking(linear_region(2, 1, 2), {1.0, 1.0});
    EXPECT_NEAR(b.class0, 5.0 / 7.0, 1e-15);
    EXPECT_NEAR(b.other, 3.0 / 7.0, 1e-15);
    EXPECT_NEAR(b.overall, 4.0 / 7.0, 1e-15);
}

TEST(ProductForm, LinearRegionsAgreeWithKaufmanRoberts) {
    struct Case {
        int capacity, b1, b0;
        double a1, a0;
    } cases[] = {{10, 1, 2, 3.0, 2.0}, {60, 1, 3, 20.0, 8.0}, {200, 2, 5, 30.0, 12.0}, {24, 3, 1, 4.0, 10.0}};
    for (const Case& c : cases) {
        const Blocking pf = product_form_blocking(linear_region(c.capacity, c.b1, c.b0), {c.a1, c.a0});
        const Blocking kr = kaufman_roberts(c.capacity, c.b1, c.a1, c.b0, c.a0);
        EXPECT_NEAR(pf.other, kr.other, 1e-12) << c.capacity;
        EXPECT_NEAR(pf.class0, kr.class0, 1e-12) << c.capacity;
        EXPECT_NEAR(pf.overall, kr.overall, 1e-12) << c.capacity;
    }
}

TEST(ProductForm, RejectsRegionsItCannotSolve) {
    EXPECT_THROW(product_form_blocking({}, {1, 1}), std::invalid_argument);
    EXPECT_THROW(product_form_blocking({2, 3}, {1, 1}), std::invalid_argument);  // not coordinate-convex
    EXPECT_THROW(product_form_blocking({2}, {-1, 1}), std::invalid_argument);
}

TEST(HandoverFixedPoint, OneCircuitWorkedByHand) {
    // One class, one circuit, mu = eta = lambda = 1: rho = (1 + h) / 2,
    // B = rho / (1 + rho), h = (1 + h)(1 - B) / 2 gives 2 rho^2 = 1, so
    // rho = 1 / sqrt 2 and B = sqrt 2 - 1.
    const FixedPoint fp = handover_fixed_point({0, 0}, {1.0, 0.0}, {1.0, 1.0});
    EXPECT_NEAR(fp.cell_loads.other, 1 / std::sqrt(2.0), 1e-10);
    EXPECT_NEAR(fp.blocking.other, std::sqrt(2.0) - 1, 1e-10);
    EXPECT_NEAR(fp.handover_rate, std::sqrt(2.0) - 1, 1e-10);  // h = 2 rho - 1
}

TEST(HandoverFixedPoint, RareHandoversGiveTheProductForm) {
    const std::vector<int> region = linear_region(30, 1, 2);
    const Blocking pf = product_form_blocking(region, {9.0, 5.0});
    const FixedPoint fp = handover_fixed_point(region, {9.0, 5.0}, {1000.0, 1e-9});
    EXPECT_NEAR(fp.blocking.other, pf.other, 1e-8);
    EXPECT_NEAR(fp.blocking.class0, pf.class0, 1e-8);
    EXPECT_NEAR(fp.blocking.overall, pf.overall, 1e-8);
}

TEST(HandoverFixedPoint, RefusedHandoversLightenTheCell) {
    // Solving h = (lambda + h)(1 - B) eta / (mu + eta) for h gives the cell
    // load rho = (lambda + h) / (mu + eta) = A / (1 + B eta / mu): every
    // refused handover ends a call early, so the cell carries less than
    // the product form at the offered load, and refuses fewer new calls.
    const std::vector<int> region = linear_region(40, 1, 2);
    const Blocking pf = product_form_blocking(region, {18.0, 8.0});
    const FixedPoint fp = handover_fixed_point(region, {18.0, 8.0}, {1000.0, 1000.0 / 300.0});
    const double eta_over_mu = 1000.0 / 300.0;
    EXPECT_NEAR(fp.cell_loads.other, 18.0 / (1 + fp.blocking.other * eta_over_mu), 1e-9);
    EXPECT_NEAR(fp.cell_loads.class0, 8.0 / (1 + fp.blocking.class0 * eta_over_mu), 1e-9);
    EXPECT_LT(fp.blocking.other, pf.other);
    EXPECT_LT(fp.blocking.class0, pf.class0);
    EXPECT_GT(fp.blocking.class0, 0.0);
}

// The single-mode TARQ region from the library's own test: a cell of only
// other-class calls, or only class-0 calls, is Erlang's loss system with
// the region's end on that axis as its number of circuits.
TEST(ModelRegion, TarqAxesAreErlangB) {
    const AdmitFunction admit = open_admission_test(*find_admission_test("tarq"), {}, CELLSIM_PLUGIN_DIR);
    const std::vector<int> limits = region_limits(admit);
    ASSERT_GT(limits.size(), 1u);
    ASSERT_GT(limits[0], 0);
    for (size_t i = 1; i < limits.size(); i++) EXPECT_LE(limits[i], limits[i - 1]);
    // The region's corner points are accepted by the test, one more call is not.
    float pmin, pmax;
    EXPECT_EQ(admit((int)limits.size() - 1, limits.back(), &pmin, &pmax), 1);
    EXPECT_EQ(admit((int)limits.size(), 0, &pmin, &pmax), 0);
    EXPECT_EQ(admit(0, limits[0] + 1, &pmin, &pmax), 0);
    const int other_circuits = (int)limits.size() - 1;
    EXPECT_NEAR(product_form_blocking(limits, {30.0, 0.0}).other, erlang_b(other_circuits, 30.0), 1e-12);
    EXPECT_NEAR(product_form_blocking(limits, {0.0, 12.0}).class0, erlang_b(limits[0], 12.0), 1e-12);
}

TEST(ModelRegion, DualModeRegionShrinksWithDistance) {
    const AdmissionTest& t = *find_admission_test("tarq-dual");
    const std::vector<int> near = region_limits(open_admission_test(t, {0.5f, 100.0f}, CELLSIM_PLUGIN_DIR));
    const std::vector<int> far = region_limits(open_admission_test(t, {0.5f, 1000.0f}, CELLSIM_PLUGIN_DIR));
    EXPECT_GE(near.size(), far.size());
    EXPECT_GE(near[0], far[0]);
}

}  // namespace
