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
#include "cellctl/inverse_append.h"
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
    std::vector<float> w2((size_t)n * n);
    const int got = admission_solve_groups(w2.data(), n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data(),
                                           p.data(), nullptr, nullptr);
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
                std::vector<float> w((size_t)n * n), p(n);
                const std::vector<float> noise = noise_of(g, umts);
                const int accept = admission_solve_groups(w.data(), n, g.q, g.off0.data(), g.off1.data(), g.diag.data(),
                                                          noise.data(), p.data(), nullptr, nullptr);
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

// A cell's calls over time: each call has an id, a class and the inputs
// of its column (what the shape gives it), and the system lists the
// other-class calls, then the class-0 calls, each in arrival order.
struct Call {
    int id;
    bool other;
    float off0, off1, diag;
};

Call random_call(std::mt19937_64& rng, int id, bool other, Shape shape, double alpha) {
    std::uniform_real_distribution<double> u(0, 1);
    Call c{id, other, 0, 0, 0};
    if (shape == General || shape == Sparse) {
        c.off0 = (float)(u(rng) - 0.5);
        c.off1 = (float)(u(rng) - 0.5);
        if (shape == Sparse && u(rng) < 0.85) c.off0 = u(rng) < 0.5 ? 0.0f : -0.0f;
        if (shape == Sparse && u(rng) < 0.85) c.off1 = u(rng) < 0.5 ? 0.0f : -0.0f;
        c.diag = (float)((u(rng) < 0.5 ? -4 : 4) + u(rng));
        return c;
    }
    const Groups g = admission_system({(float)(10 + 990 * u(rng))}, other ? 1 : 0, alpha, shape == Umts);
    c.off0 = g.off0[0];
    c.off1 = g.off1[0];
    c.diag = g.diag[0];
    if (shape == TarqWithZeros && u(rng) < 0.2) c.off0 = u(rng) < 0.5 ? 0.0f : -0.0f;
    if (shape == TarqWithZeros && u(rng) < 0.2) c.off1 = u(rng) < 0.5 ? 0.0f : -0.0f;
    return c;
}

Groups system_of(const std::vector<Call>& calls, std::vector<int>* id) {
    Groups g;
    id->clear();
    for (int pass = 0; pass < 2; pass++)
        for (const Call& c : calls)
            if (c.other == (pass == 0)) {
                g.off0.push_back(c.off0);
                g.off1.push_back(c.off1);
                g.diag.push_back(c.diag);
                id->push_back(c.id);
                if (c.other) g.q++;
            }
    g.n = (int)id->size();
    return g;
}

// Random arrivals (of either class) and departures (from anywhere) in a
// few cells, and now and then a call whose id comes back with other inputs
// (a state another run left): after every change the kept route must give
// the reference's inverse, and it must have started from a kept state for
// most systems, from both kinds of change.
TEST(InvaTwoGroups, KeptStatesAcrossArrivalsAndDeparturesGiveTheReferencesInverse) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<double> u(0, 1);
        int systems = 0, from_kept = 0, new_other_from_kept = 0, departed_from_kept = 0;
        for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse}) {
            GroupsKept kept = GROUPS_KEPT_EMPTY;
            const double alpha = 0.2 + 0.8 * u(rng);
            std::vector<Call> calls;
            int next_id = 1;
            for (int k = 0; k < 30; k++) calls.push_back(random_call(rng, next_id++, u(rng) < 0.7, shape, alpha));
            for (int event = 0; event < 120; event++) {
                const double x = u(rng);
                bool new_other = false, departed = false;
                if (x < 0.4 || calls.size() < 5) {
                    new_other = u(rng) < 0.7;
                    calls.push_back(random_call(rng, next_id++, new_other, shape, alpha));
                } else if (x < 0.85) {
                    calls.erase(calls.begin() + (long)(rng() % calls.size()));
                    departed = true;
                } else {
                    // An id seen before with new inputs.
                    Call& c = calls[rng() % calls.size()];
                    c = random_call(rng, c.id, c.other, shape, alpha);
                }
                if (calls.size() > 70) calls.erase(calls.begin());
                std::vector<int> id;
                const Groups g = system_of(calls, &id);
                std::vector<float> expected = g.full();
                inva_reference(expected.data(), g.n);
                std::vector<float> got((size_t)g.n * g.n);
                const int from = inva_two_groups_kept(&kept, got.data(), g.n, g.q, g.off0.data(), g.off1.data(),
                                                      g.diag.data(), id.data());
                ASSERT_TRUE(same_bits(got.data(), expected.data(), g.n * g.n))
                    << "shape " << shape << ", event " << event << ", n " << g.n << ", q " << g.q << ", from " << from;
                systems++;
                if (from > 0) {
                    from_kept++;
                    if (new_other) new_other_from_kept++;
                    if (departed) departed_from_kept++;
                }
            }
            groups_kept_clear(&kept);
        }
        EXPECT_EQ(systems, 5 * 120);
        EXPECT_GT(from_kept, systems / 3);
        EXPECT_GT(new_other_from_kept, 20);
        EXPECT_GT(departed_from_kept, 20);
    });
}

// A record's arrays, which the library keeps for a process's life.
void release(InverseRecord* r) {
    free(r->inv);
    free(r->prow);
    free(r->fac);
    free(r->pivot);
    free(r->neg_step);
    free(r->neg);
    *r = InverseRecord{};
}

// The memo's record made by the shared rows holds what the full record
// holds, field by field, and both then grow alike.
TEST(InvaTwoGroups, RecordsByTheSharedRowsAreTheFullRecords) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(5);
        for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse})
            for (int n : {1, 2, 7, 33, 70}) {
                const int q = (int)(rng() % (n + 1));
                const Groups g = random_system(rng, n, q, shape);
                std::vector<float> w = g.full();
                InverseRecord full{}, groups{};
                const int ok_full = inverse_record_full(&full, w.data(), n);
                const int ok_groups = inverse_record_groups(&groups, n, q, g.off0.data(), g.off1.data(), g.diag.data());
                ASSERT_EQ(ok_groups, ok_full) << "shape " << shape << ", n " << n;
                ASSERT_TRUE(ok_full) << "shape " << shape << ", n " << n;
                ASSERT_EQ(groups.n, full.n);
                for (int s = 0; s < n; s++) {
                    ASSERT_TRUE(same_bits(groups.inv + (size_t)s * groups.cap, full.inv + (size_t)s * full.cap, n));
                    ASSERT_TRUE(same_bits(groups.prow + (size_t)s * groups.cap, full.prow + (size_t)s * full.cap, n));
                    ASSERT_TRUE(same_bits(groups.fac + (size_t)s * groups.cap, full.fac + (size_t)s * full.cap, n))
                        << "step " << s;
                    ASSERT_TRUE(same_bits(&groups.pivot[s], &full.pivot[s], 1));
                    ASSERT_EQ(groups.neg_step[s], full.neg_step[s]);
                    ASSERT_EQ(groups.neg[s], full.neg[s]);
                }
                release(&full);
                release(&groups);
            }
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

}  // namespace
