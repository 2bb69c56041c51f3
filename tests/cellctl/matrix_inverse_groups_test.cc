// The inversion of two-group systems by their shared rows against the
// reference inversion of the full system, bit for bit: a random corpus of
// systems shaped like both libraries' tests (TARQ and UMTS couplings,
// gains from distances 10 .. 1000), with signed-zero couplings, general
// and sparse systems with pivots of either sign, every split of the two
// groups; cells at the edge of their admission region, whose powers lie
// next to 0.025 or turn negative, judged like the full test; and the
// systems inva sends to the reference path, on both kernel sets.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/power_product.h"
#include "tests/cellctl/two_group_systems.h"

namespace {

using namespace two_group_systems;

// inva_two_groups against inva_reference on the full system.
::testing::AssertionResult inverts_like_the_reference(const Groups& g) {
    std::vector<float> expected = g.full();
    inva_reference(expected.data(), g.n);
    std::vector<float> got((size_t)g.n * g.n + 1, 7.0f);
    inva_two_groups(got.data(), g.n, g.q, g.off0.data(), g.off1.data(), g.diag.data());
    if (same_bits(got.data(), expected.data(), g.n * g.n)) return ::testing::AssertionSuccess();
    for (int k = 0; k < g.n * g.n; k++)
        if (!same_bits(&got[k], &expected[k], 1))
            return ::testing::AssertionFailure() << "n " << g.n << ", q " << g.q << ": entry (" << k / g.n << ", "
                                                 << k % g.n << ") is " << got[k] << ", the reference's " << expected[k];
    return ::testing::AssertionFailure();
}

TEST(InvaTwoGroups, EverySystemIsTheReferencesInverseBitForBit) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(20261222);
        int systems = 0;
        for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse})
            for (int n : {1, 2, 3, 5, 8, 13, 24, 40, 63, 90, 124})
                for (int pick = 0; pick < 4; pick++) {
                    // Every split: no other-class call, all of them, and between.
                    const int q = pick == 0 ? 0 : pick == 1 ? n : (int)(rng() % (n + 1));
                    const Groups g = random_system(rng, n, q, shape);
                    ASSERT_TRUE(inverts_like_the_reference(g)) << "shape " << shape;
                    systems++;
                }
        EXPECT_EQ(systems, 5 * 11 * 4);
    });
}

// Cells at the edge of their admission region: calls are added at random
// distances until the test first rejects; every 5th system on the way and
// the last four up to the rejection are judged against the reference
// arithmetic (inva_reference, power_product_reference), and the powers
// must have its bits. The corpus must reach both decisions and both
// thresholds (a power within 2 % of 0.025, or a negative one past the
// pole).
struct EdgeCounts {
    int accepted = 0, rejected = 0, near_max = 0, negative = 0;
};

::testing::AssertionResult judged_like_the_reference(const Groups& g, bool umts, EdgeCounts* counts) {
    const int n = g.n;
    std::vector<float> w = g.full();
    const std::vector<float> noise = noise_of(g, umts);
    std::vector<float> p_ref(n), p(n);
    inva_reference(w.data(), n);
    power_product_reference(w.data(), noise.data(), p_ref.data(), n);
    const int expected = admission_accepts(p_ref.data(), n);
    const GroupSystem s = {n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data()};
    const int got = admission_exact(&s, p.data());
    if (got != expected || !same_bits(p.data(), p_ref.data(), n))
        return ::testing::AssertionFailure()
               << "n " << n << ", q " << g.q << ": decision " << got << ", the reference's " << expected;
    float top = 0, low = 1;
    for (float x : p_ref) {
        top = std::max(top, x);
        low = std::min(low, x);
    }
    if (top > 0.0245f && top < 0.0255f) counts->near_max++;
    if (low < 0) counts->negative++;
    if (expected) counts->accepted++;
    else counts->rejected++;
    return ::testing::AssertionSuccess();
}

TEST(InvaTwoGroups, DecisionsAtTheEdgeOfTheRegionAreTheFullTests) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> u(0, 1);
        EdgeCounts counts;
        int cells = 0;
        for (int cell = 0; cell < 40; cell++) {
            const bool umts = cell % 2;
            const double alpha = 0.3 + 0.7 * u(rng);
            const double other_share = u(rng);
            std::vector<float> other, class0;
            std::vector<Groups> last;
            for (int n = 1; n < 300; n++) {
                (u(rng) < other_share ? other : class0).push_back((float)(200 + 800 * u(rng)));
                std::vector<float> distance = other;
                distance.insert(distance.end(), class0.begin(), class0.end());
                last.push_back(admission_system(distance, (int)other.size(), alpha, umts));
                if (last.size() > 4) last.erase(last.begin());
                const Groups& g = last.back();
                std::vector<float> p(n);
                const std::vector<float> noise = noise_of(g, umts);
                const GroupSystem s = {n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data()};
                const int accept = admission_exact(&s, p.data());
                if (n % 5 == 0 && accept) {
                    ASSERT_TRUE(judged_like_the_reference(g, umts, &counts));
                }
                if (!accept) {
                    for (const Groups& h : last) {
                        ASSERT_TRUE(judged_like_the_reference(h, umts, &counts));
                    }
                    cells++;
                    break;
                }
            }
        }
        EXPECT_EQ(cells, 40);
        EXPECT_GT(counts.accepted, 500);
        EXPECT_EQ(counts.rejected, cells);
        EXPECT_GT(counts.near_max, 0);
        EXPECT_GT(counts.negative, 0);
    });
}

// Where inva leaves its fast path (a zero or non-finite pivot, a
// non-finite factor or result), the result is still inva's, bit for bit.
TEST(InvaTwoGroups, SystemsOutsideTheFastPathGetInvasResult) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(3);
        struct Case {
            const char* what;
            void (*spoil)(Groups&);
        };
        const Case cases[] = {
            {"zero first pivot", [](Groups& g) { g.diag[0] = 0.0f; }},
            {"zero first pivot, negative", [](Groups& g) { g.diag[0] = -0.0f; }},
            {"infinite coupling", [](Groups& g) { g.off0[1] = g.off1[1] = INFINITY; }},
            {"NaN on the diagonal", [](Groups& g) { g.diag[g.n - 1] = NAN; }},
            {"overflowing result",
             [](Groups& g) {
                 for (float& d : g.diag) d = 1e-30f;
             }},
        };
        for (const Case& c : cases)
            for (int q : {0, 3, 9}) {
                Groups g = random_system(rng, 9, q, General);
                c.spoil(g);
                std::vector<float> expected = g.full();
                const long before = inva_reference_runs();
                inva(expected.data(), g.n);
                EXPECT_GT(inva_reference_runs(), before) << c.what;
                std::vector<float> got((size_t)g.n * g.n);
                inva_two_groups(got.data(), g.n, g.q, g.off0.data(), g.off1.data(), g.diag.data());
                EXPECT_TRUE(same_bits(got.data(), expected.data(), g.n * g.n)) << c.what << ", q " << q;
            }
    });
}

// The reference's steps on [A | I], each pivot row taken right after its
// division, in the in-place form: columns j < s from the working matrix
// B, column s 1 / pivot, columns j > s from A. Returns whether every
// pivot is finite and nonzero, every factor of a row not yet pivoted
// finite and every entry of those rows finite.
bool reference_pivot_rows(const Groups& g, std::vector<float>* rows) {
    const int n = g.n;
    std::vector<float> a = g.full(), b((size_t)n * n, 0.0f);
    for (int i = 0; i < n; i++) b[(size_t)i * n + i] = 1.0f;
    rows->assign((size_t)n * n, 0.0f);
    bool fast = true;
    for (int s = 0; s < n; s++) {
        const float pivot = a[(size_t)s * n + s];
        fast &= std::isfinite(pivot) && pivot != 0.0f;
        for (int j = 0; j < n; j++) {
            a[(size_t)s * n + j] = (float)((double)a[(size_t)s * n + j] / (double)pivot);
            b[(size_t)s * n + j] = (float)((double)b[(size_t)s * n + j] / (double)pivot);
        }
        for (int j = 0; j < n; j++) {
            const float x = j <= s ? b[(size_t)s * n + j] : a[(size_t)s * n + j];
            (*rows)[(size_t)s * n + j] = x;
            fast &= std::isfinite(x);
        }
        for (int m = 0; m < n; m++) {
            if (m == s) continue;
            const float f = a[(size_t)m * n + s];
            if (m > s) fast &= std::isfinite(f);
            for (int j = 0; j < n; j++) {
                a[(size_t)m * n + j] = (float)((double)a[(size_t)m * n + j] - (double)f * (double)a[(size_t)s * n + j]);
                b[(size_t)m * n + j] = (float)((double)b[(size_t)m * n + j] - (double)f * (double)b[(size_t)s * n + j]);
            }
        }
    }
    return fast;
}

// Signed like an M-matrix's pivot rows: >= 0 left of the diagonal, > 0
// on it, <= 0 right of it.
bool signed_rows_of(const std::vector<float>& rows, int n) {
    for (int s = 0; s < n; s++)
        for (int j = 0; j < n; j++) {
            const float x = rows[(size_t)s * n + j];
            if (j < s ? x < 0 : j == s ? !(x > 0) : x > 0) return false;
        }
    return true;
}

// The certified decision's pivot rows (made from the group vectors, one
// pass a step, blocks of eight with the partial block masked) against the
// reference's, bit for bit, with the answer and the sign flag; every n up
// to 20 (every position of the diagonal in its block and of the last
// partial block) and larger ones, every split, and systems spoilt as the
// fast path's conditions name them.
TEST(TwoGroupsPivotRows, EveryRowIsTheReferencesPivotRowBitForBit) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(20270103);
        std::uniform_real_distribution<double> u(0, 1);
        int compared = 0, signed_systems = 0, unsigned_systems = 0, refused = 0;
        for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse})
            for (int n = 1; n <= 26; n++)
                for (int pick = 0; pick < 5; pick++) {
                    const int size = n <= 20 ? n : 20 + (int)(rng() % 110);
                    const int q = pick == 0 ? 0 : pick == 1 ? size : pick == 2 ? size - 1 : (int)(rng() % (size + 1));
                    Groups g = random_system(rng, size, q, shape);
                    if (pick == 4 && u(rng) < 0.5) {
                        // A spoilt entry: a zero or NaN pivot, an infinite coupling.
                        const int c = (int)(rng() % size);
                        const int how = (int)(rng() % 3);
                        if (how == 0) g.diag[c] = 0.0f;
                        else if (how == 1) g.diag[c] = NAN;
                        else g.off0[c] = g.off1[c] = INFINITY;
                    }
                    std::vector<float> expected;
                    const bool fast = reference_pivot_rows(g, &expected);
                    std::vector<float> got((size_t)size * size + 1, 7.0f);
                    std::vector<double> lower(4 * (size_t)size);
                    const std::vector<float> noise = noise_of(g, shape == Umts);
                    int signed_rows = -1;
                    const int made = two_groups_pivot_rows(got.data(), size, q, g.off0.data(), g.off1.data(),
                                                           g.diag.data(), noise.data(), lower.data(), &signed_rows);
                    ASSERT_EQ(made, fast ? 1 : 0) << "shape " << shape << ", n " << size << ", q " << q;
                    if (!made) {
                        refused++;
                        continue;
                    }
                    for (int k = 0; k < size * size; k++)
                        ASSERT_TRUE(same_bits(&got[k], &expected[k], 1))
                            << "shape " << shape << ", n " << size << ", q " << q << ": row " << k / size << ", column "
                            << k % size << " is " << got[k] << ", the reference's " << expected[k];
                    ASSERT_EQ(signed_rows, signed_rows_of(expected, size) ? 1 : 0)
                        << "shape " << shape << ", n " << size << ", q " << q;
                    (signed_rows ? signed_systems : unsigned_systems)++;
                    compared++;
                }
        EXPECT_GT(compared, 500);
        EXPECT_GT(signed_systems, 200);
        EXPECT_GT(unsigned_systems, 100);
        EXPECT_GT(refused, 30);
    });
}

}  // namespace
