// The inversion and the power product against their reference
// transcriptions, bit for bit, on every path.
#include <gtest/gtest.h>

#include <cmath>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cellctl/matrix_inverse.h"
#include "common/splitmix64.h"
#include "cellctl/power_product.h"
#include "runtime/kernel.h"

// The kernel's trace hooks, recorded here so the trace points can be seen.
static std::vector<std::string> breakpoints;
static int ltrace_on = 0;
extern "C" {
int SimE_Debug = 0;
int SimE_Console_Off = 0;
void prim_prg_odb_bkpt(const char* label) { breakpoints.push_back(label); }
int prim_prg_odb_ltrace_active(const char*) { return ltrace_on; }
}

namespace {

uint32_t bits(float x) {
    uint32_t u;
    memcpy(&u, &x, sizeof u);
    return u;
}

// Empty when a and b hold the same bits, else where they first differ.
std::string first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); i++)
        if (bits(a[i]) != bits(b[i])) {
            char text[128];
            snprintf(text, sizeof text, "element %zu: %a (0x%08x) against %a (0x%08x)", i, a[i], bits(a[i]), b[i],
                     bits(b[i]));
            return text;
        }
    return "";
}

std::vector<float> reference_inverse(std::vector<float> a, int n) {
    inva_reference(a.data(), n);
    return a;
}

struct SmallCase {
    const char* name;
    int n;
    std::vector<float> in;
    std::vector<float> out;
};

const float inf = INFINITY;

}  // namespace

TEST(MatrixInverse, KnownSmallMatricesOnEveryPath) {
    const float f = -(0x1p-12f + 0x1p-24f);
    const float b = 0x1p-12f - 4095 * 0x1p-36f;
    const SmallCase cases[] = {
        {"1x1", 1, {4.0f}, {0.25f}},
        {"1x1 negative", 1, {-3.0f}, {(float)(1.0 / -3.0)}},
        {"diagonal", 2, {2, 0, 0, 4}, {0.5f, 0, 0, 0.25f}},
        {"general", 2, {1, 2, 3, 4}, {-2, 1, 1.5f, -0.5f}},
        {"rounded", 2, {4, 7, 2, 6}, {0.6f, -0.7f, -0.2f, 0.4f}},
        {"singular", 2, {1, 2, 2, 4}, {inf, -inf, -inf, inf}},
        // The second pivot is 1 + 2^-24 + 2^-60 before rounding: rounded to
        // double first it is a tie that goes to 1.0f; a single float FMA
        // would round it up, and its reciprocal would not be 1.
        {"double rounding", 2, {1, b, f, 1}, {1 - 0x1p-24f, -b, -f, 1}},
        // A negative first pivot leaves -0 in row 0 of the working matrix;
        // the zero factor of step 1 has the second pivot's sign, so the
        // product subtracted is +0 and the -0 stays.
        {"signed zero", 2, {-1, 0, 3, -2}, {-1, -0.0f, -1.5f, -0.5f}},
    };
    for (int path : {INVA_PATH_AUTO, INVA_PATH_PORTABLE, INVA_PATH_AVX2}) {
        if (!inva_select_path(path)) continue;
        for (const SmallCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on path " + std::to_string(inva_current_path()));
            std::vector<float> ref = reference_inverse(c.in, c.n);
            EXPECT_EQ(first_difference(ref, c.out), "") << "reference";
            std::vector<float> fast = c.in;
            inva(fast.data(), c.n);
            EXPECT_EQ(first_difference(fast, c.out), "") << "inva";
        }
    }
    inva_select_path(INVA_PATH_AUTO);
}

TEST(MatrixInverse, ZeroFirstPivotGivesNaNEverywhere) {
    std::vector<float> a = {0, 1, 1, 0};
    inva(a.data(), 2);
    for (float x : a) EXPECT_TRUE(isnan(x));
    std::vector<float> r = reference_inverse({0, 1, 1, 0}, 2);
    EXPECT_EQ(first_difference(a, r), "");
}

TEST(MatrixInverse, EmptyMatrixIsLeftUntouched) {
    float a[1] = {7.0f};
    inva(a, 0);
    EXPECT_EQ(a[0], 7.0f);
    inva_reference(a, 0);
    EXPECT_EQ(a[0], 7.0f);
}

// Under the debugger the breakpoints are hit and, with the trace on, the
// input, the working matrix and the reduced matrix are printed as they are.
TEST(MatrixInverse, TracePointsPrintTheirLines) {
    std::vector<float> a = {1, 2, 3, 4};
    SimE_Debug = 1;
    ltrace_on = 1;
    breakpoints.clear();
    testing::internal::CaptureStdout();
    inva(a.data(), 2);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    SimE_Debug = 0;
    ltrace_on = 0;
    char address[64];
    snprintf(address, sizeof address, "%0x", (unsigned)(uintptr_t)a.data());
    std::string want = std::string("row=2 \n  the adress of a= ") + address +
                       "\n a =[1.000000e+00\t2.000000e+00\t\n3.000000e+00\t4.000000e+00\t\n]" +
                       " \n B =[-2.000000e+00\t1.000000e+00\t\n1.500000e+00\t-5.000000e-01\t\n]" +
                       " \n a =[1.000000e+00\t0.000000e+00\t\n-0.000000e+00\t1.000000e+00\t\n]";
    EXPECT_EQ(out, want);
    EXPECT_EQ(breakpoints, (std::vector<std::string>{"inva", "inv"}));
    EXPECT_EQ(first_difference(a, {-2, 1, 1.5f, -0.5f}), "");

    // Breakpoints without the trace print nothing.
    breakpoints.clear();
    SimE_Debug = 1;
    testing::internal::CaptureStdout();
    inva(a.data(), 2);
    out = testing::internal::GetCapturedStdout();
    SimE_Debug = 0;
    EXPECT_EQ(out, "");
    EXPECT_EQ(breakpoints.size(), 2u);
}

// The decision routes invert through inva_untraced: under the debugger,
// with every trace on, it hits no breakpoint, prints nothing and gives
// the traced inversion's bits.
TEST(MatrixInverse, UntracedInversionIsSilentUnderTheDebugger) {
    const std::vector<float> input = {4, -1, 0.5f, -2, 5, 1, 0.25f, -1, 3};
    std::vector<float> traced = input, untraced = input;
    SimE_Debug = 1;
    ltrace_on = 1;
    breakpoints.clear();
    testing::internal::CaptureStdout();
    inva_untraced(untraced.data(), 3);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> hit = breakpoints;
    testing::internal::CaptureStdout();
    inva(traced.data(), 3);
    testing::internal::GetCapturedStdout();
    SimE_Debug = 0;
    ltrace_on = 0;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(hit.empty());
    EXPECT_EQ(breakpoints, (std::vector<std::string>{"inva", "inv"}));
    EXPECT_EQ(first_difference(untraced, traced), "");
}

TEST(PowerProduct, SumsEachRowInColumnOrder) {
    // Each step is rounded to float: small terms first add up, small terms
    // after the large one are lost (each addition is a tie to even).
    const float e = 0x1p-24f;
    const float w[9] = {e, e, 1, 1, e, e, 0, 0, 0};
    const float noise[3] = {1, 1, 1};
    for (int path : {INVA_PATH_PORTABLE, INVA_PATH_AVX2}) {
        if (!inva_select_path(path)) continue;
        float ref[3], fast[3];
        power_product_reference(w, noise, ref, 3);
        power_product(w, noise, fast, 3);
        EXPECT_EQ(ref[0], 1.0f + 0x1p-23f);
        EXPECT_EQ(ref[1], 1.0f);
        EXPECT_EQ(bits(ref[2]), 0u);
        EXPECT_EQ(memcmp(ref, fast, sizeof ref), 0) << "path " << path;
    }
    inva_select_path(INVA_PATH_AUTO);
}

// ---- The corpus -----------------------------------------------------------

namespace {

struct Matrix {
    std::string name;
    int n;
    std::vector<float> a;
};

// splitmix64: the corpus is the same on every platform.
struct Rng {
    uint64_t state;
    uint64_t next() { return cellsim::splitmix64_next(state); }
    double uniform() { return (double)(next() >> 11) * 0x1p-53; }  // [0, 1)
    int below(int k) { return (int)(uniform() * k); }
};

const float gamma_class0 = 0.0546875f;
const float gamma_other = 0.0203125f;

// Path gains of calls between 562 m and 1778 m: 1e-11 down to 1e-13.
std::vector<float> gains(Rng& rng, int n, bool fixed) {
    std::vector<float> g(n);
    for (float& x : g) x = (float)pow(fixed ? 1000.0 : 562.34 + rng.uniform() * (1778.28 - 562.34), -4.0);
    return g;
}

// The single-mode test's system: other class first, then class 0.
Matrix tarq_matrix(Rng& rng, int n_other, int n_class0, bool fixed, double cross) {
    const int n = n_other + n_class0;
    std::vector<float> gain = gains(rng, n, fixed);
    Matrix m{"tarq " + std::to_string(n_other) + "+" + std::to_string(n_class0) + (fixed ? " fixed" : " spread"), n,
             std::vector<float>((size_t)n * n)};
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const bool same = (r < n_other) == (c < n_other);
            const float gamma = c < n_other ? gamma_other : gamma_class0;
            float& x = m.a[(size_t)r * n + c];
            if (r == c) x = (float)((double)gain[c] / (double)gamma);
            else if (same) x = (float)(-((double)gain[c] * 0.1));
            else x = (float)((double)gain[c] * -cross);
        }
    return m;
}

// The UMTS test's system: one coupling for every pair.
Matrix umts_matrix(Rng& rng, int n_other, int n_class0, bool fixed, float alpha) {
    const int n = n_other + n_class0;
    std::vector<float> gain = gains(rng, n, fixed);
    Matrix m{"umts " + std::to_string(n_other) + "+" + std::to_string(n_class0) + (fixed ? " fixed" : " spread"), n,
             std::vector<float>((size_t)n * n)};
    for (int r = 0; r < n; r++) {
        const float gamma = r < n_other ? gamma_other : gamma_class0;
        for (int c = 0; c < n; c++) {
            float& x = m.a[(size_t)r * n + c];
            if (r == c) x = gain[r];
            else x = (float)(-((double)alpha * (double)gamma * (double)gain[c]));
        }
    }
    return m;
}

// Dense, entries in [-1, 1]; with `dominant` a diagonal of either sign
// large enough to keep the pivots away from zero.
Matrix dense_matrix(Rng& rng, int n, bool dominant) {
    Matrix m{"dense " + std::to_string(n) + (dominant ? " dominant" : ""), n, std::vector<float>((size_t)n * n)};
    for (float& x : m.a) x = (float)(2 * rng.uniform() - 1);
    if (dominant)
        for (int i = 0; i < n; i++) m.a[(size_t)i * n + i] += (rng.below(2) ? -1.0f : 1.0f) * (float)n;
    return m;
}

// Mostly zeros (signed either way), diagonal of either sign: elimination
// meets zero factors of both signs.
Matrix sparse_matrix(Rng& rng, int n, double density) {
    Matrix m{"sparse " + std::to_string(n), n, std::vector<float>((size_t)n * n)};
    for (float& x : m.a) {
        if (rng.uniform() < density) x = (float)(4 * rng.uniform() - 2);
        else x = rng.below(4) ? 0.0f : -0.0f;
    }
    for (int i = 0; i < n; i++) m.a[(size_t)i * n + i] = (rng.below(2) ? -1.0f : 1.0f) * (float)(1 + rng.below(3));
    return m;
}

// Small integers: exact cancellations, zero factors and zero pivots.
Matrix integer_matrix(Rng& rng, int n) {
    Matrix m{"integer " + std::to_string(n), n, std::vector<float>((size_t)n * n)};
    for (float& x : m.a) x = (float)(rng.below(5) - 2);
    return m;
}

std::vector<Matrix> realistic_corpus() {
    Rng rng{1};
    std::vector<Matrix> out;
    const int sizes[][2] = {{1, 0},   {0, 1},   {1, 1},   {2, 1},     {3, 5},    {8, 8},   {0, 17},
                            {31, 2},  {20, 40}, {20, 59}, {20, 60},   {0, 100},  {60, 67}, {0, 182},
                            {0, 183}, {90, 90}, {200, 0}, {100, 100}, {128, 128}};
    for (const auto& sz : sizes) {
        const bool fixed = (sz[0] + sz[1]) % 2 == 0;
        out.push_back(tarq_matrix(rng, sz[0], sz[1], fixed, 0.7));
        if (sz[0] + sz[1] <= 100) out.push_back(tarq_matrix(rng, sz[0], sz[1], !fixed, (double)0.5f));
        out.push_back(umts_matrix(rng, sz[0], sz[1], !fixed, 0.5f));
    }
    return out;
}

std::vector<Matrix> random_corpus() {
    Rng rng{2};
    std::vector<Matrix> out;
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 33, 64, 97}) out.push_back(dense_matrix(rng, n, true));
    for (int n : {2, 3, 5, 6, 12, 24}) out.push_back(dense_matrix(rng, n, false));
    for (int n : {3, 4, 6, 9, 16, 40, 100})
        for (double density : {0.05, 0.2}) out.push_back(sparse_matrix(rng, n, density));
    for (int i = 0; i < 40; i++) out.push_back(integer_matrix(rng, 2 + i % 7));
    return out;
}

// Inputs outside the fast path's exact range.
std::vector<Matrix> special_corpus() {
    const float nan = NAN;
    std::vector<Matrix> out = {
        {"zero first pivot", 2, {0, 1, 1, 0}},
        {"zero later pivot", 3, {1, 2, 3, 2, 4, 5, 1, 0, 1}},
        {"singular", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"infinite entry", 3, {2, inf, 0, 1, 3, 0, 0, 1, 4}},
        {"infinite factor", 3, {2, 0, 1, inf, 3, 0, 0, 1, 4}},
        {"NaN entry", 3, {2, 0, 1, 1, nan, 0, 0, 1, 4}},
        {"NaN off the pivot column", 3, {2, 0, nan, 1, 3, 0, 0, 1, 4}},
        {"overflow", 2, {1e-20f, 1e20f, 1, 1}},
        {"subnormal pivot", 2, {1e-40f, 0, 0, 1}},
        {"negative zero pivot", 2, {-0.0f, 1, 1, 1}},
    };
    return out;
}

const int paths[] = {INVA_PATH_PORTABLE, INVA_PATH_AVX2};

// inva on every path against the reference, bit for bit; with the powers
// of the inverse as the admission tests form them.
void expect_matches_reference(const Matrix& m) {
    SCOPED_TRACE(m.name);
    const std::vector<float> ref = reference_inverse(m.a, m.n);
    std::vector<float> noise(m.n, 3.7632e-15f);
    for (int k = 0; k < m.n; k++)
        if (k % 3 == 1) noise[k] = (float)((double)gamma_class0 * 3.7632e-15);
    std::vector<float> ref_p(m.n), fast_p(m.n);
    power_product_reference(ref.data(), noise.data(), ref_p.data(), m.n);
    for (int path : paths) {
        if (!inva_select_path(path)) continue;
        SCOPED_TRACE("path " + std::to_string(path));
        std::vector<float> fast = m.a;
        inva(fast.data(), m.n);
        EXPECT_EQ(first_difference(fast, ref), "");
        power_product(ref.data(), noise.data(), fast_p.data(), m.n);
        EXPECT_EQ(first_difference(fast_p, ref_p), "") << "powers";
    }
    inva_select_path(INVA_PATH_AUTO);
}

bool has_negative_zero(const std::vector<float>& a) {
    for (float x : a)
        if (bits(x) == 0x80000000u) return true;
    return false;
}

}  // namespace

// Cell matrices of both tests stay in the fast path, and give the
// reference's bits on every path.
TEST(MatrixInverseCorpus, CellMatricesMatchTheReference) {
    const long before = inva_reference_runs();
    for (const Matrix& m : realistic_corpus()) expect_matches_reference(m);
    EXPECT_EQ(inva_reference_runs(), before) << "a cell matrix left the fast path";
}

TEST(MatrixInverseCorpus, RandomMatricesMatchTheReference) {
    int negative_zeros = 0;
    for (const Matrix& m : random_corpus()) {
        expect_matches_reference(m);
        negative_zeros += has_negative_zero(reference_inverse(m.a, m.n));
    }
    // The corpus must exercise the signs of zeros the in-place form restores.
    EXPECT_GE(negative_zeros, 5);
}

// Zero pivots, infinities and NaNs go to the reference, whose IEEE results
// come back unchanged.
TEST(MatrixInverseCorpus, NonFiniteCasesMatchTheReference) {
    for (const Matrix& m : special_corpus()) {
        const long before = inva_reference_runs();
        expect_matches_reference(m);
        EXPECT_GT(inva_reference_runs(), before) << m.name << ": expected the reference path";
    }
}

// Pivot rows whose quotients fall in the subnormal range: the vector path
// divides them as floats, which must round exactly as the reference's
// double division does. Sizes around multiples of 8 reach the eight-lane
// loop and both tails; every pivot stays finite, so the fast path runs.
TEST(MatrixInverseCorpus, SubnormalPivotRowQuotientsMatchTheReference) {
    Rng rng{11};
    for (int n : {5, 8, 12, 13, 17, 100}) {
        Matrix m = dense_matrix(rng, n, true);
        m.name = "subnormal quotients " + std::to_string(n);
        for (int s = 0; s < n; s += 3) {  // every third row: a huge pivot over tiny entries
            for (int j = 0; j < n; j++) m.a[(size_t)s * n + j] = (float)((2 * rng.uniform() - 1) * 0x1p-20);
            m.a[(size_t)s * n + s] = (float)((1 + rng.uniform()) * 0x1p110);
        }
        const long before = inva_reference_runs();
        expect_matches_reference(m);
        EXPECT_EQ(inva_reference_runs(), before) << m.name << " left the fast path";
        std::vector<float> first_row(m.a.begin(), m.a.begin() + n);
        int subnormal = 0;
        for (int j = 1; j < n; j++) subnormal += std::fpclassify(first_row[j] / first_row[0]) == FP_SUBNORMAL;
        EXPECT_GT(subnormal, 0) << m.name << ": no subnormal quotient";
    }
}

TEST(MatrixInverseCorpus, LargeMatrices) {
    Rng rng{3};
    expect_matches_reference(tarq_matrix(rng, 100, 156, false, 0.7));
    expect_matches_reference(umts_matrix(rng, 200, 56, true, 0.5f));
    expect_matches_reference(dense_matrix(rng, 255, true));
}

// ---- The oracle bites -------------------------------------------------------
//
// Plausible wrong implementations, each of which must differ from the
// reference somewhere in the corpus.

namespace {

enum Variant { RECIPROCAL, ALL_FLOAT, FLOAT_FMA, UNSIGNED_ZEROS };

// In-place elimination with one arithmetic mistake (or, for
// UNSIGNED_ZEROS, without restoring the signs of the working matrix's
// zeros).
void wrong_inverse(float* a, int n, Variant v) {
    for (int s = 0; s < n; s++) {
        float* rs = a + (size_t)s * n;
        const float pivot = rs[s];
        const float recip = (float)(1.0 / (double)pivot);
        for (int j = 0; j < n; j++) {
            const float x = j == s ? 1.0f : rs[j];
            rs[j] = v == RECIPROCAL ? (float)((double)x * (double)recip) : (float)((double)x / (double)pivot);
        }
        for (int m = 0; m < n; m++) {
            if (m == s) continue;
            float* rm = a + (size_t)m * n;
            const float f = rm[s];
            rm[s] = 0.0f;
            for (int j = 0; j < n; j++) {
                if (v == ALL_FLOAT) {
                    const float prod = f * rs[j];
                    rm[j] = rm[j] - prod;
                } else if (v == FLOAT_FMA) {
                    rm[j] = fmaf(-f, rs[j], rm[j]);
                } else {
                    rm[j] = (float)((double)rm[j] - (double)f * (double)rs[j]);
                }
            }
        }
    }
}

}  // namespace

TEST(MatrixInverseCorpus, WrongVariantsAreCaught) {
    std::vector<Matrix> corpus;
    for (Matrix& m : realistic_corpus())
        if (m.n <= 64) corpus.push_back(std::move(m));
    for (Matrix& m : random_corpus()) corpus.push_back(std::move(m));
    const float f = -(0x1p-12f + 0x1p-24f);
    const float b = 0x1p-12f - 4095 * 0x1p-36f;
    corpus.push_back({"double rounding", 2, {1, b, f, 1}});
    const struct {
        Variant v;
        const char* name;
    } variants[] = {{RECIPROCAL, "reciprocal"},
                    {ALL_FLOAT, "all float"},
                    {FLOAT_FMA, "float FMA"},
                    {UNSIGNED_ZEROS, "unsigned zeros"}};
    std::vector<std::vector<float>> refs;
    for (const Matrix& m : corpus) refs.push_back(reference_inverse(m.a, m.n));
    for (const auto& variant : variants) {
        int caught = 0;
        for (size_t i = 0; i < corpus.size(); i++) {
            std::vector<float> wrong = corpus[i].a;
            wrong_inverse(wrong.data(), corpus[i].n, variant.v);
            caught += first_difference(wrong, refs[i]) != "";
        }
        EXPECT_GT(caught, 0) << variant.name << " passes the corpus";
    }
    // The float FMA differs exactly on the case built for it.
    std::vector<float> fused = {1, b, f, 1};
    wrong_inverse(fused.data(), 2, FLOAT_FMA);
    EXPECT_NE(first_difference(fused, reference_inverse({1, b, f, 1}, 2)), "");
}

TEST(PowerProduct, NonFiniteRowsMatchTheReference) {
    const float nan = NAN;
    const int n = 9;
    Rng rng{4};
    std::vector<float> w((size_t)n * n), noise(n);
    for (float& x : w) x = (float)(rng.uniform() - 0.5);
    for (float& x : noise) x = (float)rng.uniform();
    w[0 * n + 2] = nan;
    w[1 * n + 3] = inf;
    w[1 * n + 5] = -inf;                  // inf + -inf: a NaN made here
    w[2 * n + 1] = inf;                   // stays infinite
    w[3 * n + 0] = -nan;                  // a NaN of the other sign,
    w[3 * n + 7] = nan;                   // then a second NaN
    w[4 * n + 4] = 0.0f, noise[4] = inf;  // 0 * inf in every row
    std::vector<float> ref(n), fast(n);
    power_product_reference(w.data(), noise.data(), ref.data(), n);
    for (int path : paths) {
        if (!inva_select_path(path)) continue;
        power_product(w.data(), noise.data(), fast.data(), n);
        EXPECT_EQ(first_difference(fast, ref), "") << "path " << path;
    }
    inva_select_path(INVA_PATH_AUTO);
}

TEST(MatrixInverse, AutomaticPathFollowsTheProcessor) {
    ASSERT_TRUE(inva_select_path(INVA_PATH_AUTO));
    const int chosen = inva_current_path();
    EXPECT_TRUE(chosen == INVA_PATH_PORTABLE || chosen == INVA_PATH_AVX2);
    EXPECT_TRUE(inva_select_path(INVA_PATH_PORTABLE));
    EXPECT_EQ(inva_current_path(), INVA_PATH_PORTABLE);
    if (inva_select_path(INVA_PATH_AVX2)) EXPECT_EQ(inva_current_path(), INVA_PATH_AVX2);
    else EXPECT_EQ(chosen, INVA_PATH_PORTABLE);
    EXPECT_FALSE(inva_select_path(42));
    inva_select_path(INVA_PATH_AUTO);
}
