// The inversion and the power product against their reference
// transcriptions, bit for bit, on every path.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cellctl/matrix_inverse.h"
#include "cellctl/power_product.h"
#include "runtime/kernel.h"

// The kernel's trace hooks, recorded here so the trace points can be seen.
static std::vector<std::string> breakpoints;
static int ltrace_on = 0;
extern "C" {
int SimE_Debug = 0;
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
            snprintf(text, sizeof text, "element %zu: %a (0x%08x) against %a (0x%08x)", i, a[i], bits(a[i]),
                     b[i], bits(b[i]));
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
