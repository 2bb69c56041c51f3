// The certified admission decision against the exact arithmetic
// (inva_reference, power_product_reference, admission_accepts): it never
// answers otherwise, its bounds hold every reference power, and it leaves
// the hair's-breadth systems to the exact route. The corpora: random
// systems of both couplings (gains from distances 10 .. 1000, random class
// splits, n up to 130) and general ones of either sign; cells filled call by
// call to past their first rejection; systems whose largest power is put
// within a few ulps of 0.025, or a power within a few ulps of 0, by
// bisecting a scale of the noise. On both kernel sets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/admission_certified.h"
#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/power_product.h"
#include "tests/cellctl/two_group_systems.h"

extern "C" void cellsim_admission_route_counts(long* out, int count);

namespace {

using namespace two_group_systems;

// What a corpus reached.
struct Tally {
    int systems = 0;
    int reference_accepts = 0, reference_rejects = 0;
    int accepted = 0, rejected_by_last_row = 0, rejected_by_bounds = 0, unsure = 0;
    int unsure_by_basis[CERTIFIED_BOUNDED + 1] = {};
    double tightness = 0;        // largest |p - z~| over the bound's half-width on that side
    double tightness_large = 0;  // the same over systems of 32 calls or more
    void print(const char* what) const {
        std::printf(
            "%s: %d systems (reference: %d accept, %d reject); certified: %d accepted, %d rejected by the last "
            "row, %d by the bounds, %d unsure (%d no pivot rows, %d not signed, %d no bound, %d bounded); largest "
            "error / bound %.3g (%.3g from 32 calls)\n",
            what, systems, reference_accepts, reference_rejects, accepted, rejected_by_last_row, rejected_by_bounds,
            unsure, unsure_by_basis[CERTIFIED_NO_PIVOT_ROWS], unsure_by_basis[CERTIFIED_NOT_SIGNED],
            unsure_by_basis[CERTIFIED_NO_BOUND], unsure_by_basis[CERTIFIED_BOUNDED], tightness, tightness_large);
    }
};

// The reference's inverse of the system (the noise only enters afterwards).
std::vector<float> reference_inverse(const Groups& g) {
    std::vector<float> w = g.full();
    inva_reference(w.data(), g.n);
    return w;
}

int reference_decision(const std::vector<float>& w, const std::vector<float>& noise, std::vector<float>* p) {
    const int n = (int)noise.size();
    p->assign(n, 0.0f);
    power_product_reference(w.data(), noise.data(), p->data(), n);
    return admission_accepts(p->data(), n);
}

// The certified decision of g with this noise against the reference's
// (its inverse w given), its bounds against the reference's powers.
::testing::AssertionResult certified_like_the_reference(const Groups& g, const std::vector<float>& w,
                                                        const std::vector<float>& noise, Tally* t,
                                                        int* certified = nullptr, CertifiedBasis* basis_out = nullptr) {
    const int n = g.n;
    std::vector<float> p;
    const int expected = reference_decision(w, noise, &p);
    const int got = admission_certified(n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data());
    if (certified) *certified = got;
    if (got != ADMISSION_UNSURE && got != expected)
        return ::testing::AssertionFailure()
               << "n " << n << ", q " << g.q << ": certified " << got << ", the reference decides " << expected;
    std::vector<double> z(n), lo(n), hi(n);
    const CertifiedBasis basis = admission_certified_bounds(n, g.q, g.off0.data(), g.off1.data(), g.diag.data(),
                                                            noise.data(), z.data(), lo.data(), hi.data());
    if (basis_out) *basis_out = basis;
    const bool follows = basis == CERTIFIED_LAST_ROW_FAILS ? got == 0
                         : basis == CERTIFIED_BOUNDED      ? true
                                                           : got == ADMISSION_UNSURE;
    if (!follows) return ::testing::AssertionFailure() << "n " << n << ": answer " << got << " on basis " << basis;
    if (basis == CERTIFIED_BOUNDED) {
        for (int r = 0; r < n; r++) {
            if (!(lo[r] <= p[r] && p[r] <= hi[r]))
                return ::testing::AssertionFailure() << "n " << n << ", q " << g.q << ", row " << r << ": power "
                                                     << p[r] << " outside [" << lo[r] << ", " << hi[r] << "]";
            const double err = (double)p[r] - z[r];
            const double ratio = err >= 0 ? err / (hi[r] - z[r]) : -err / (z[r] - lo[r]);
            t->tightness = std::max(t->tightness, ratio);
            if (n >= 32) t->tightness_large = std::max(t->tightness_large, ratio);
        }
    }
    t->systems++;
    (expected ? t->reference_accepts : t->reference_rejects)++;
    if (got == 1) t->accepted++;
    else if (got == 0) (basis == CERTIFIED_LAST_ROW_FAILS ? t->rejected_by_last_row : t->rejected_by_bounds)++;
    else {
        t->unsure++;
        t->unsure_by_basis[basis]++;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult certified_like_the_reference(const Groups& g, const std::vector<float>& noise, Tally* t) {
    return certified_like_the_reference(g, reference_inverse(g), noise, t);
}

// A positive noise of general systems, powers of about 0.01 for their
// inverses' entries of about 1/4.
std::vector<float> general_noise(std::mt19937_64& rng, int n) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<float> b(n);
    for (float& x : b) x = (float)(0.001 + 0.08 * u(rng) / std::max(1, n / 8));
    return b;
}

std::vector<float> noise_for(std::mt19937_64& rng, const Groups& g, Shape shape) {
    if (shape == General || shape == Sparse) return general_noise(rng, g.n);
    return noise_of(g, shape == Umts);
}

TEST(AdmissionCertified, RandomSystemsAreNeverDecidedOtherwiseThanByTheReference) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(20261223);
        Tally t;
        for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse})
            for (int k = 0; k < 60; k++) {
                const int n = k < 10 ? k + 1 : 1 + (int)(rng() % 130);
                const int q = k % 3 == 0 ? 0 : k % 3 == 1 ? n : (int)(rng() % (n + 1));
                const Groups g = random_system(rng, n, q, shape);
                ASSERT_TRUE(certified_like_the_reference(g, noise_for(rng, g, shape), &t)) << "shape " << shape;
            }
        t.print("random systems");
        EXPECT_EQ(t.systems, 5 * 60);
        EXPECT_GT(t.accepted, 60);
        EXPECT_GT(t.rejected_by_last_row, 20);
        EXPECT_GT(t.unsure, 30);  // the general systems are not signed
    });
}

// Cells filled with calls of random class and distance, every system
// judged, up to three calls past the reference's first rejection.
TEST(AdmissionCertified, CellsFilledPastTheirFirstRejectionAreDecidedAsByTheReference) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(8);
        std::uniform_real_distribution<double> u(0, 1);
        Tally t;
        int cells = 0;
        for (int cell = 0; cell < 24; cell++) {
            const bool umts = cell % 2;
            const double alpha = umts ? 0.4 + 0.6 * u(rng) : 0.5 + 0.5 * u(rng);
            const double other_share = u(rng);
            std::vector<float> other, class0;
            int past = -1;
            for (int n = 1; n < 200 && past < 3; n++) {
                (u(rng) < other_share ? other : class0).push_back((float)(10 + 990 * u(rng)));
                std::vector<float> distance = other;
                distance.insert(distance.end(), class0.begin(), class0.end());
                const Groups g = admission_system(distance, (int)other.size(), alpha, umts);
                const std::vector<float> noise = noise_of(g, umts);
                const int rejects_before = t.reference_rejects;
                ASSERT_TRUE(certified_like_the_reference(g, noise, &t)) << "cell " << cell;
                if (past >= 0 || t.reference_rejects > rejects_before) past++;
            }
            if (past >= 0) cells++;
        }
        t.print("cells at the edge");
        EXPECT_EQ(cells, 24);
        EXPECT_GT(t.accepted, 1000);
        EXPECT_GT(t.rejected_by_last_row, 24);
        EXPECT_GT(t.rejected_by_bounds, 0);
        EXPECT_LT(t.unsure, t.systems / 10);
    });
}

// The noise times t, each entry rounded to float.
std::vector<float> scaled(const std::vector<float>& b, double t) {
    std::vector<float> s(b.size());
    for (size_t k = 0; k < b.size(); k++) s[k] = (float)((double)b[k] * t);
    return s;
}

// Bisects t in [lo, hi] (decision(lo) != decision(hi)) until the scaled
// noises at both ends are next to each other, entry by entry.
template <class Decide>
void bisect(const std::vector<float>& b, double* lo, double* hi, Decide decide) {
    const int at_lo = decide(*lo);
    for (int k = 0; k < 200; k++) {
        const double mid = 0.5 * (*lo + *hi);
        if (scaled(b, mid) == scaled(b, *lo) || scaled(b, mid) == scaled(b, *hi)) break;
        (decide(mid) == at_lo ? *lo : *hi) = mid;
    }
}

// Systems at the edge of 0.025: the noise of an accepted system scaled
// until the reference's largest power lies within an ulp or so of 0.025
// on either side. Both sides are left to the exact route (unless that
// power is the last row's, which the certified decision sums exactly); a
// bit further out, the certified decision decides.
TEST(AdmissionCertified, PowersWithinUlpsOfTheLimitAreLeftToTheExactRoute) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(31);
        std::uniform_real_distribution<double> u(0, 1);
        Tally t;
        int pairs = 0, decided_further_out = 0;
        for (Shape shape : {Tarq, Umts, TarqWithZeros})
            for (int k = 0; k < 20; k++) {
                const int n = 1 + (int)(rng() % 120);
                const Groups g = random_system(rng, n, (int)(rng() % (n + 1)), shape);
                const std::vector<float> w = reference_inverse(g);
                const std::vector<float> b = noise_for(rng, g, shape);
                std::vector<float> p;
                if (!reference_decision(w, b, &p)) continue;
                const float top = *std::max_element(p.begin(), p.end());
                if (!(top > 0)) continue;
                double lo = 0.5 * 0.025 / top, hi = 2 * 0.025 / top;
                auto decide = [&](double s) { return reference_decision(w, scaled(b, s), &p); };
                if (!decide(lo) || decide(hi)) continue;
                bisect(b, &lo, &hi, decide);
                // Only the last row's exact sum may decide these.
                for (double s : {lo, hi}) {
                    int got;
                    CertifiedBasis basis;
                    ASSERT_TRUE(certified_like_the_reference(g, w, scaled(b, s), &t, &got, &basis))
                        << "shape " << shape;
                    if (basis != CERTIFIED_LAST_ROW_FAILS) {
                        EXPECT_EQ(got, ADMISSION_UNSURE) << "shape " << shape << ", n " << n << ", scale " << s;
                    }
                }
                pairs++;
                for (double s : {lo * (1 - 1e-3), hi * (1 + 1e-3)}) {
                    int got;
                    ASSERT_TRUE(certified_like_the_reference(g, w, scaled(b, s), &t, &got)) << "shape " << shape;
                    if (got != ADMISSION_UNSURE) decided_further_out++;
                }
            }
        t.print("powers at 0.025");
        EXPECT_GT(pairs, 40);
        EXPECT_GT(decided_further_out, 40);
        EXPECT_GT(t.rejected_by_bounds, 15);
    });
}

// Powers within ulps of 0: systems whose noise is one part plus s times
// another, s bisected where the first row's power changes sign. General
// systems (mixed signs), coupled ones past their pole, and cells whose last
// call's power (which the certified decision sums itself) or first call's
// power is the one. None may be decided otherwise than by the reference.
TEST(AdmissionCertified, PowersWithinUlpsOfZeroAreNeverDecidedOtherwise) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(47);
        Tally t;
        int crossings = 0, in_the_last_row = 0, decided_by_that_sign = 0;
        for (int source = 0; source < 8; source++)
            for (int k = 0; k < 20; k++) {
                // General and sparse systems, coupled ones past their pole,
                // and cells inside their region whose last or first call's
                // noise is driven down through 0 (then that call's power
                // changes sign first).
                static const Shape shapes[] = {General, Sparse, TarqWithZeros, Umts, Tarq, Umts, Tarq, Umts};
                const Shape shape = shapes[source];
                const int noise_down = source < 4 ? -1 : source < 6 ? 1 : 0;  // 1 the last call's, 0 the first's
                const int n = 2 + (int)(rng() % 90);
                Groups g = random_system(rng, n, 1 + (int)(rng() % (n - 1)), shape);
                if (source == 2 || source == 3)
                    for (float& d : g.diag) d *= 0.02f;  // past the pole
                const std::vector<float> w = reference_inverse(g);
                std::vector<float> a = noise_for(rng, g, shape), b = general_noise(rng, n);
                for (float& x : b) x *= a[0] / 0.04f;
                if (noise_down >= 0) {
                    const int c = noise_down ? n - 1 : 0;
                    b.assign(n, 0.0f);
                    b[c] = -a[c];
                }
                // noise(s) = a + s b in float.
                auto noise = [&](double s) {
                    std::vector<float> x(n);
                    for (int c = 0; c < n; c++) x[c] = (float)((double)a[c] + s * (double)b[c]);
                    return x;
                };
                std::vector<float> pa, pb, p;
                reference_decision(w, a, &pa);
                reference_decision(w, b, &pb);
                // The row whose power changes sign first as s grows from 0.
                int row = -1;
                double at = INFINITY;
                for (int r = 0; r < n; r++) {
                    const double cross = -(double)pa[r] / pb[r];
                    if (cross > 0 && cross <= at) {
                        row = r;
                        at = cross;
                    }
                }
                if (row < 0) continue;
                auto sign = [&](double s) {
                    reference_decision(w, noise(s), &p);
                    return p[row] >= 0 ? 1 : 0;
                };
                double lo = at * 0.9, hi = at * 1.1;
                if (sign(lo) == sign(hi)) continue;
                for (int i = 0; i < 200; i++) {
                    const double mid = 0.5 * (lo + hi);
                    if (noise(mid) == noise(lo) || noise(mid) == noise(hi)) break;
                    (sign(mid) == sign(lo) ? lo : hi) = mid;
                }
                const int accepts_before = t.reference_accepts;
                for (double s : {lo, hi}) ASSERT_TRUE(certified_like_the_reference(g, w, noise(s), &t)) << shape;
                crossings++;
                if (row == n - 1) in_the_last_row++;
                if (t.reference_accepts == accepts_before + 1) decided_by_that_sign++;
            }
        t.print("powers at 0");
        EXPECT_GT(crossings, 40);
        EXPECT_GT(in_the_last_row, 20);
        EXPECT_GT(decided_by_that_sign, 20);  // the reference accepts on one side only
        EXPECT_GT(t.rejected_by_last_row, 20);
    });
}

// Ill-conditioned systems whose pivots or couplings have either sign, their
// noise scaled so that every reference power lies in (0, 0.03): the powers
// look like an accepted cell's, but rounding errors grow through
// cancellation, far past the bound of an M-matrix. Those not signed like
// one are left to the exact route (or rejected by the last row's exact
// sum).
TEST(AdmissionCertified, IllConditionedSystemsOfEitherSignAreLeftToTheExactRoute) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(59);
        std::uniform_real_distribution<double> u(0, 1);
        Tally t;
        int positive = 0;
        int coupled = 0;
        for (int k = 0; k < 8000 && (positive < 60 || coupled < 30); k++) {
            const int n = 2 + (int)(rng() % 60);
            Groups g;
            const bool mixed = k % 2 == 0;
            if (mixed) {
                // Couplings of either sign, a few negative diagonals.
                g.n = n;
                g.q = (int)(rng() % (n + 1));
                for (int c = 0; c < n; c++) {
                    g.off0.push_back((float)(0.6 * (u(rng) - 0.5) / std::sqrt((double)n)));
                    g.off1.push_back((float)(0.6 * (u(rng) - 0.5) / std::sqrt((double)n)));
                    g.diag.push_back((float)((u(rng) < 0.04 ? -1 : 1) * (0.05 + u(rng))));
                }
            } else {
                // A coupled cell some of whose later calls couple with the
                // wrong sign, strongly.
                g = random_system(rng, n, (int)(rng() % (n + 1)), k % 4 == 1 ? Tarq : Umts);
                for (int c = n / 2; c < n; c++)
                    if (u(rng) < 0.3) {
                        g.off0[c] = -g.off0[c] * (float)(1 + 200 * u(rng));
                        g.off1[c] = -g.off1[c] * (float)(1 + 200 * u(rng));
                    }
            }
            const std::vector<float> w = reference_inverse(g);
            std::vector<float> b = general_noise(rng, n), p;
            reference_decision(w, b, &p);
            const float low = *std::min_element(p.begin(), p.end());
            const float top = *std::max_element(p.begin(), p.end());
            if (!(low > 0) || !std::isfinite(top)) continue;
            b = scaled(b, 0.03 * u(rng) / top);
            reference_decision(w, b, &p);
            if (!(*std::min_element(p.begin(), p.end()) > 0)) continue;
            int got;
            ASSERT_TRUE(certified_like_the_reference(g, w, b, &t, &got)) << "n " << n;
            (mixed ? positive : coupled)++;
        }
        t.print("ill-conditioned systems");
        EXPECT_GE(positive, 60);
        EXPECT_GE(coupled, 30);
        EXPECT_GT(t.unsure_by_basis[CERTIFIED_NOT_SIGNED], 40);
    });
}

// What the certified decision rests on, taken on one kernel set.
struct Basis {
    CertifiedBasis basis;
    std::vector<double> z, lo, hi;
};

Basis basis_on(int path, const Groups& g, const std::vector<float>& noise) {
    inva_select_path(path);
    Basis b;
    b.z.assign(g.n, 0.0);
    b.lo.assign(g.n, 0.0);
    b.hi.assign(g.n, 0.0);
    b.basis = admission_certified_bounds(g.n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data(),
                                         b.z.data(), b.lo.data(), b.hi.data());
    inva_select_path(INVA_PATH_AUTO);
    return b;
}

// The bounds are a function of the system alone: both kernel sets (the
// portable one column at a time, the AVX2 one in blocks, its last one
// masked, the back substitution's sums in one register) give the same
// basis and the same bits of z~, lo and hi, so the same systems are left
// to the exact route on every processor. Every n up to 40 (every place of
// the diagonal and of the end in a block), larger ones, every shape.
TEST(AdmissionCertified, BothKernelSetsGiveTheSameBoundsBitForBit) {
    if (!inva_select_path(INVA_PATH_AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
    inva_select_path(INVA_PATH_AUTO);
    std::mt19937_64 rng(103);
    int bounded = 0, other = 0;
    for (Shape shape : {Tarq, Umts, TarqWithZeros, General, Sparse})
        for (int k = 0; k < 60; k++) {
            const int n = k < 40 ? k + 1 : 41 + (int)(rng() % 100);
            const int q = k % 4 == 0 ? 0 : k % 4 == 1 ? n : (int)(rng() % (n + 1));
            const Groups g = random_system(rng, n, q, shape);
            const std::vector<float> noise = noise_for(rng, g, shape);
            const Basis portable = basis_on(INVA_PATH_PORTABLE, g, noise);
            const Basis avx2 = basis_on(INVA_PATH_AVX2, g, noise);
            ASSERT_EQ(portable.basis, avx2.basis) << "shape " << shape << ", n " << n << ", q " << q;
            if (portable.basis != CERTIFIED_BOUNDED) {
                other++;
                continue;
            }
            for (int r = 0; r < n; r++) {
                ASSERT_EQ(std::memcmp(&portable.z[r], &avx2.z[r], sizeof(double)), 0)
                    << "shape " << shape << ", n " << n << ", q " << q << ", row " << r << ": z " << portable.z[r]
                    << " and " << avx2.z[r];
                ASSERT_EQ(portable.lo[r], avx2.lo[r]) << "n " << n << ", row " << r;
                ASSERT_EQ(portable.hi[r], avx2.hi[r]) << "n " << n << ", row " << r;
            }
            bounded++;
        }
    EXPECT_GT(bounded, 100);
    EXPECT_GT(other, 50);
}

// A cell's calls in arrival order and the system they make: the other
// class first, then class 0, each in arrival order, so that a new call
// comes last of its class and a call that leaves may be anywhere. Each
// call's column is its own (from its distance, or drawn once for the
// general systems, whose signs are mixed).
struct Call {
    bool other;
    float distance, off0, off1, diag, noise;
};

// (The general systems' noise is each call's own too.)
Groups system_of_calls(const std::vector<Call>& calls, Shape shape, double alpha, std::vector<float>* noise) {
    std::vector<Call> order;
    for (const Call& c : calls)
        if (c.other) order.push_back(c);
    const int q = (int)order.size();
    for (const Call& c : calls)
        if (!c.other) order.push_back(c);
    if (shape == General) {
        Groups g;
        g.n = (int)order.size();
        g.q = q;
        noise->clear();
        for (const Call& c : order) {
            g.off0.push_back(c.off0);
            g.off1.push_back(c.off1);
            g.diag.push_back(c.diag);
            noise->push_back(c.noise);
        }
        return g;
    }
    std::vector<float> distance;
    for (const Call& c : order) distance.push_back(c.distance);
    const Groups g = admission_system(distance, q, alpha, shape == Umts);
    *noise = noise_of(g, shape == Umts);
    return g;
}

// Cells whose calls come and go (several cells in turn, one of a large
// number), judged with what each cell kept and afresh: the same basis and
// the same bits of z~, lo and hi, and the same answer. The walks cross
// every case the reuse tells apart: a change at the first call or past the
// last kept one, a call of the other class put before the class-0 calls,
// a cell all of one class gaining a call of the other, systems growing past
// the room kept, rows that are not signed, and a changed coupling.
TEST(AdmissionCertified, KeptEliminationsGiveTheFreshBoundsBitForBit) {
    on_every_kernel_set([] {
        std::mt19937_64 rng(2027);
        std::uniform_real_distribution<double> u(0, 1);
        const int cells[] = {0, 1, 2, 3, 517};
        struct Walk {
            std::vector<Call> calls;
            Shape shape;
            double alpha, other_share;
        };
        std::vector<Walk> walks;
        for (int k = 0; k < 5; k++) walks.push_back({{}, k == 4 ? General : k % 2 ? Umts : Tarq, 0.5, 0.7});
        int judged = 0, bounded = 0, not_signed = 0, large = 0;
        for (int move = 0; move < 2500; move++) {
            const int w = (int)(rng() % 5);
            Walk& walk = walks[w];
            const double r = u(rng);
            if (move % 500 == 250) walk.other_share = walk.other_share > 0.5 ? 0.0 : 1.0;  // one class for a while
            if (move % 500 == 0) walk.other_share = 0.7;
            if (r < 0.04) {
                walk.alpha = 0.3 + 0.6 * u(rng);  // every coupling changes
            } else if (r < 0.1 && !walk.calls.empty()) {
                walk.calls[rng() % walk.calls.size()].distance = (float)(10 + 990 * u(rng));  // one column
            } else if (r < 0.15 && !walk.calls.empty()) {
                walk.calls[rng() % walk.calls.size()].noise *= 1.5f;  // one noise entry (general systems)
            } else if (r < 0.45 && !walk.calls.empty()) {
                walk.calls.erase(walk.calls.begin() + (long)(rng() % walk.calls.size()));
            } else if (walk.calls.size() < 140) {
                Call c;
                c.other = u(rng) < walk.other_share;
                c.distance = (float)(10 + 990 * u(rng));
                c.off0 = (float)(0.6 * (u(rng) - 0.5) / 8);
                c.off1 = (float)(0.6 * (u(rng) - 0.5) / 8);
                c.diag = (float)((u(rng) < 0.03 ? -1 : 1) * (0.5 + u(rng)));
                c.noise = (float)(0.0005 + 0.001 * u(rng));
                walk.calls.push_back(c);
            }
            std::vector<float> noise;
            const Groups g = system_of_calls(walk.calls, walk.shape, walk.alpha, &noise);
            if (g.n == 0) continue;
            const int n = g.n;
            std::vector<double> z(n), lo(n), hi(n), kz(n), klo(n), khi(n);
            const CertifiedBasis fresh = admission_certified_bounds(n, g.q, g.off0.data(), g.off1.data(), g.diag.data(),
                                                                    noise.data(), z.data(), lo.data(), hi.data());
            const CertifiedBasis kept = admission_certified_bounds_kept(cells[w], n, g.q, g.off0.data(), g.off1.data(),
                                                                        g.diag.data(), noise.data(), kz.data(),
                                                                        klo.data(), khi.data());
            ASSERT_EQ(kept, fresh) << "move " << move << ", walk " << w << ", n " << n << ", q " << g.q;
            if (fresh == CERTIFIED_BOUNDED) {
                ASSERT_EQ(std::memcmp(z.data(), kz.data(), sizeof(double) * n), 0) << "move " << move << ", n " << n;
                ASSERT_EQ(std::memcmp(lo.data(), klo.data(), sizeof(double) * n), 0) << "move " << move;
                ASSERT_EQ(std::memcmp(hi.data(), khi.data(), sizeof(double) * n), 0) << "move " << move;
                bounded++;
            }
            if (fresh == CERTIFIED_NOT_SIGNED) not_signed++;
            ASSERT_EQ(
                admission_certified_kept(cells[w], n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data()),
                admission_certified(n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data()))
                << "move " << move;
            if (n >= 64) large++;
            judged++;
        }
        EXPECT_GT(judged, 2000);
        EXPECT_GT(bounded, 1000);
        EXPECT_GT(not_signed, 50);
        EXPECT_GT(large, 200);
    });
}

// The decision without powers: the certified decision where it decides,
// else the exact solver, always with the exact solver's answer; each
// decision counted on the route that took it.
TEST(AdmissionCertified, DecisionsTakeTheCertifiedRouteWhereItDecides) {
    std::mt19937_64 rng(5);
    long before[ADMISSION_COUNT_KINDS], after[ADMISSION_COUNT_KINDS];
    cellsim_admission_route_counts(before, ADMISSION_COUNT_KINDS);
    int decisions = 0;
    for (Shape shape : {Tarq, Umts})
        for (int n : {1, 5, 30, 60, 90}) {
            const Groups g = random_system(rng, n, (int)(rng() % (n + 1)), shape);
            const std::vector<float> noise = noise_of(g, shape == Umts);
            const GroupSystem s = {n, g.q, g.off0.data(), g.off1.data(), g.diag.data(), noise.data()};
            std::vector<float> p(n);
            const int exact = admission_exact(&s, p.data());
            EXPECT_EQ(admission_decide(&s), exact) << "n " << n;
            decisions++;
        }
    cellsim_admission_route_counts(after, ADMISSION_COUNT_KINDS);
    const long certified = after[ADMISSION_CERTIFIED] - before[ADMISSION_CERTIFIED];
    EXPECT_EQ(certified + after[ADMISSION_EXACT] - before[ADMISSION_EXACT], decisions);
    EXPECT_GT(certified, decisions / 2);
}

}  // namespace
