// The decision memo against the uncached test over the whole admission
// region: pairs of class counts from an empty cell to a few calls past the
// boundary (densely near it), asked in an order that makes the memo grow in both
// directions, with each pair computed once until the memo is reset.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/matrix_inverse.h"
#include "cellctl/power_product.h"
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"

extern "C" void cellsim_admission_route_counts(long* out, int count);

namespace {

// Far enough along the other class that a cell of them still admits a few
// class-0 calls, and past the old capacity of 200 calls.
constexpr int max_other = 210;
constexpr int past_boundary = 5;

struct Pair {
    int n_other, n_class0;
};

struct Region {
    std::vector<Pair> pairs;
    std::vector<int> decisions;  // the uncached test's, in the order of pairs
};

// The uncached decision of a cell holding the calls in a shuffled subqueue
// order, as cell_admit would hand them to the test: the exact solver's.
int uncached(int n_other, int n_class0, std::mt19937& gen) {
    std::vector<int> service(n_other + n_class0, 0);
    std::fill(service.begin(), service.begin() + n_other, 1);
    std::shuffle(service.begin(), service.end(), gen);
    std::vector<float> powers(service.size() + 1);
    return tarq_admit_services(service.data(), (int)service.size(), nullptr, powers.data());
}

// The rows of the region: every n_other where the boundary moves fast, then
// every fifth, and the last ones.
std::vector<int> region_rows() {
    std::vector<int> rows;
    for (int n1 = 0; n1 <= max_other; n1++)
        if (n1 <= 60 || n1 % 5 == 0 || n1 >= max_other - 1) rows.push_back(n1);
    return rows;
}

// For each row, class-0 counts every few calls up to the first rejection
// seen, then every count from a little below the boundary to a few past the
// first rejection. (The full grid costs seconds: a test is O(N^3).)
const Region& region() {
    static const Region r = [] {
        constexpr int coarse = 8;
        Region out;
        std::mt19937 gen(11);
        for (int n1 : region_rows()) {
            std::map<int, int> row;  // n_class0 -> decision
            auto ask = [&](int n0) {
                if (!row.count(n0)) row[n0] = uncached(n1, n0, gen);
                return row[n0];
            };
            int n0 = 0;
            while (ask(n0)) n0 += coarse;
            for (int k = std::max(0, n0 - coarse); k < n0; k++) ask(k);
            int first_reject = n0;
            for (const auto& [k, d] : row)
                if (!d) {
                    first_reject = k;
                    break;
                }
            for (int k = first_reject; k <= first_reject + past_boundary; k++) ask(k);
            for (const auto& [k, d] : row) {
                out.pairs.push_back({n1, k});
                out.decisions.push_back(d);
            }
        }
        return out;
    }();
    return r;
}

TEST(AdmissionMemo, RegionMatchesTheUncachedTest) {
    const Region& r = region();
    // The region's landmarks: a pure class-0 cell ends at 182 calls, 20
    // other-class calls leave room for 59.
    auto decision_at = [&](int n1, int n0) {
        for (size_t k = 0; k < r.pairs.size(); k++)
            if (r.pairs[k].n_other == n1 && r.pairs[k].n_class0 == n0) return r.decisions[k];
        return -1;
    };
    EXPECT_EQ(decision_at(0, 182), 1);
    EXPECT_EQ(decision_at(0, 183), 0);
    EXPECT_EQ(decision_at(20, 59), 1);
    EXPECT_EQ(decision_at(20, 60), 0);

    // Largest counts first, then the rest shuffled: rows and columns grow
    // from both ends, so growth must keep what is already stored.
    std::vector<size_t> order(r.pairs.size());
    for (size_t k = 0; k < order.size(); k++) order[k] = order.size() - 1 - k;
    std::shuffle(order.begin() + order.size() / 4, order.end(), std::mt19937(5));

    // Fresh pairs by the certified decision where it decides (most of
    // them), else the exact solver; the second pass answers from the memo.
    admission_memo_reset();
    long before[ADMISSION_COUNT_KINDS], after[ADMISSION_COUNT_KINDS];
    cellsim_admission_route_counts(before, ADMISSION_COUNT_KINDS);
    for (int pass = 0; pass < 2; pass++) {
        for (size_t k : order) {
            const Pair& p = r.pairs[k];
            ASSERT_EQ(admission_memo_decide(p.n_other, p.n_class0), r.decisions[k])
                << "pass " << pass << ": " << p.n_other << " other-class, " << p.n_class0 << " class-0 calls";
        }
        // Each pair is computed once; the second pass only reads.
        EXPECT_EQ(admission_memo_computed(), (long)r.pairs.size()) << "pass " << pass;
        std::reverse(order.begin(), order.end());
    }
    cellsim_admission_route_counts(after, ADMISSION_COUNT_KINDS);
    auto used = [&](AdmissionCount k) { return after[k] - before[k]; };
    EXPECT_EQ(used(ADMISSION_CERTIFIED) + used(ADMISSION_EXACT), (long)r.pairs.size());
    EXPECT_GT(used(ADMISSION_CERTIFIED), (long)r.pairs.size() / 2);
    EXPECT_EQ(used(ADMISSION_FROM_MEMO), (long)r.pairs.size());
}

// A reset forgets every decision: the same pairs are computed again, and
// their decisions do not change.
TEST(AdmissionMemo, ResetStartsEmpty) {
    const Pair pairs[] = {{0, 182}, {0, 183}, {20, 59}, {20, 60}, {44, 31}, {300, 0}, {0, 0}};
    admission_memo_reset();
    std::vector<int> first;
    for (const Pair& p : pairs) first.push_back(admission_memo_decide(p.n_other, p.n_class0));
    EXPECT_EQ(admission_memo_computed(), (long)std::size(pairs));

    admission_memo_reset();
    EXPECT_EQ(admission_memo_computed(), 0);
    for (size_t k = 0; k < std::size(pairs); k++) {
        EXPECT_EQ(admission_memo_decide(pairs[k].n_other, pairs[k].n_class0), first[k]) << k;
        EXPECT_EQ(admission_memo_computed(), (long)k + 1);
    }
    EXPECT_EQ(first, (std::vector<int>{1, 0, 1, 0, 1, 1, 1}));
}

// The exact solver (shared rows) gives the powers of the straight
// transcriptions of the inversion and the power product on the full
// matrix, bit for bit.
TEST(AdmissionMemo, ExactSolverGivesTheReferenceBits) {
    const Pair pairs[] = {{0, 1}, {20, 59}, {20, 60}, {0, 183}, {130, 12}, {250, 0}};
    for (const Pair& p : pairs) {
        const int n = p.n_other + p.n_class0;
        std::vector<float> fast(n), reference(n), gamma(n), gain(n), w((size_t)n * n), noise(n, ADMIT_NOISE);
        const int d = tarq_admit_counts(p.n_other, p.n_class0, fast.data());
        tarq_counts_system(p.n_other, n, gamma.data(), gain.data());
        const PowerSystem sys = {n, p.n_other, gamma.data(), gain.data(), -ADMIT_CROSS_COUPLING};
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) w[(size_t)r * n + c] = power_system_entry(&sys, r, c);
        inva_reference(w.data(), n);
        power_product_reference(w.data(), noise.data(), reference.data(), n);
        EXPECT_EQ(d, admission_accepts(reference.data(), n)) << p.n_other << ", " << p.n_class0;
        EXPECT_EQ(0, memcmp(fast.data(), reference.data(), sizeof(float) * n)) << p.n_other << ", " << p.n_class0;
    }
}

}  // namespace
