// The inverse kept for appended rows against inva itself, bit for bit: a
// random corpus of growing systems shaped like the admission tests' (and
// some that are not), zero entries for the signed-zero paths, the refusals
// that send the caller back to a full inversion, and the memo's decisions
// with and without appends over the single-mode admission region.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/admission_test.h"
#include "cellctl/inverse_append.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"
#include "tests/cellctl/two_group_systems.h"

namespace {

// inva on the leading n x n block of the N x N matrix w.
std::vector<float> inva_block(const std::vector<float>& w, int N, int n) {
    std::vector<float> a((size_t)n * n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) a[(size_t)r * n + c] = w[(size_t)r * N + c];
    inva(a.data(), n);
    return a;
}

std::vector<float> recorded(const InverseRecord& rec) {
    std::vector<float> out((size_t)rec.n * rec.n);
    inverse_copy(&rec, out.data());
    return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

enum Shape { Admission, AdmissionWithZeros, Sparse, General };

// An N x N system: the admission tests' shape (diagonal gain / gamma,
// off-diagonal -gain * coupling, gains from distances 10 .. 1000), with
// some couplings 0 or -0 (signed-zero paths), or a general well-scaled
// one with pivots of either sign, dense or mostly signed zeros.
std::vector<float> system(std::mt19937_64& rng, int N, Shape shape) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<float> gain(N), gamma(N);
    std::vector<int> cls(N);
    for (int k = 0; k < N; k++) {
        gain[k] = (float)std::pow(10 + 990 * u(rng), -4.0);
        gamma[k] = u(rng) < 0.6 ? 0.0203125f : 0.0546875f;
        cls[k] = u(rng) < 0.6;
    }
    std::vector<float> w((size_t)N * N);
    for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++) {
            float v;
            if (shape == General || shape == Sparse)
                v = r == c ? (float)((u(rng) < 0.5 ? -4 : 4) + u(rng)) : (float)(u(rng) - 0.5);
            else if (r == c) v = (float)((double)gain[c] / gamma[c]);
            else v = (float)(-(double)gain[c] * (cls[r] == cls[c] ? 0.1 : 0.5 + 0.3 * u(rng)));
            if (shape == AdmissionWithZeros && r != c && u(rng) < 0.2) v = u(rng) < 0.5 ? 0.0f : -0.0f;
            // Mostly zeros: factors stay 0 or -0 through many steps.
            if (shape == Sparse && r != c && u(rng) < 0.85) v = u(rng) < 0.5 ? 0.0f : -0.0f;
            w[(size_t)r * N + c] = v;
        }
    return w;
}

// Starts from a full recording of the leading n0 rows (or from nothing),
// appends up to N, and compares with inva at every size.
void grow_and_compare(const std::vector<float>& w, int N, int n0, const char* what) {
    InverseRecord rec{};
    if (n0 > 0) {
        ASSERT_TRUE(inverse_record_full(
            &rec,
            [&] {
                static std::vector<float> lead;
                lead.assign((size_t)n0 * n0, 0);
                for (int r = 0; r < n0; r++)
                    for (int c = 0; c < n0; c++) lead[(size_t)r * n0 + c] = w[(size_t)r * N + c];
                return lead.data();
            }(),
            n0))
            << what;
        ASSERT_TRUE(same_bits(recorded(rec), inva_block(w, N, n0))) << what << ": full record, n " << n0;
    }
    std::vector<float> row(N + 1), col(N);
    for (int n = n0; n < N; n++) {
        for (int c = 0; c <= n; c++) row[c] = w[(size_t)n * N + c];
        for (int r = 0; r < n; r++) col[r] = w[(size_t)r * N + n];
        ASSERT_TRUE(inverse_append(&rec, row.data(), col.data())) << what << ": append to n " << n;
        ASSERT_EQ(rec.n, n + 1);
        ASSERT_TRUE(same_bits(recorded(rec), inva_block(w, N, n + 1))) << what << ": after append, n " << n + 1;
    }
}

// On every kernel set this processor has: the appended rows and columns
// go through the kernels' row_less_float, which inva itself never uses.
TEST(InverseAppend, EveryGrownSystemIsInvasResultBitForBit) {
    struct Case {
        Shape shape;
        const char* name;
    };
    const Case cases[] = {{Admission, "admission"},
                          {AdmissionWithZeros, "admission with zeros"},
                          {Sparse, "sparse"},
                          {General, "general"}};
    two_group_systems::on_every_kernel_set([&cases] {
        std::mt19937_64 rng(15);
        int grown = 0;
        for (const Case& c : cases)
            for (int trial = 0; trial < 40; trial++) {
                const int N = 1 + (int)(rng() % 90);
                const int n0 = (int)(rng() % (N + 1));
                const std::vector<float> w = system(rng, N, c.shape);
                grow_and_compare(w, N, n0, c.name);
                grown += N - n0;
                if (HasFatalFailure()) return;
            }
        EXPECT_GT(grown, 1000);
    });
}

// A zero pivot, or an infinite entry, is where inva leaves its fast path:
// the record refuses, so the caller inverts in full.
TEST(InverseAppend, RefusesWhereInvaTakesTheReferencePath) {
    InverseRecord rec{};
    const float w1[] = {2.0f};
    ASSERT_TRUE(inverse_record_full(&rec, w1, 1));
    // [[2, 1], [4, 2]]: the second pivot is 2 - 2 * 1 = 0.
    const float row[] = {4.0f, 2.0f}, col[] = {1.0f};
    EXPECT_FALSE(inverse_append(&rec, row, col));
    EXPECT_EQ(rec.n, 0);
    const float singular[] = {2.0f, 1.0f, 4.0f, 2.0f};
    EXPECT_FALSE(inverse_record_full(&rec, singular, 2));
    const float huge[] = {1.0f, 3e38f, 3e38f, 1.0f};
    EXPECT_FALSE(inverse_record_full(&rec, huge, 2));
}

// The memo with appends gives tarq_admit_counts's decision for every pair
// of the region, asked in the order a filling cell asks and at random.
TEST(InverseAppend, MemoDecisionsWithAppendsAreTheFullTests) {
    const int max = 45;
    std::vector<std::pair<int, int>> order;
    for (int a = 0; a <= max; a++)
        for (int b = 0; b <= max; b++) order.push_back({a, b});
    std::vector<std::pair<int, int>> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
    int accepted = 0, rejected = 0;
    for (const auto* pass : {&order, &shuffled}) {
        admission_memo_reset();
        admission_memo_set_appends(1);
        for (const auto& [a, b] : *pass) {
            const int want = tarq_admit_counts(a, b, nullptr);
            ASSERT_EQ(admission_memo_decide(a, b), want) << a << " other, " << b << " class 0";
            (want ? accepted : rejected)++;
        }
    }
    admission_memo_reset();
    // The region's boundary crosses the square: both answers occur.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 100);
}

}  // namespace
