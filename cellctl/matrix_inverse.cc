// Gauss-Jordan inversion of the admission matrices, reference and fast.
#include "cellctl/matrix_inverse.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "runtime/kernel.h"

// Reference working matrix B, grown to the largest n seen.
static InvaScratch reference_b;

static void print_rows(const float* m, int n) {
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) printf("%e\t", m[i * n + j]);
        printf("\n");
    }
}

// The reference's steps, untraced: returns its working matrix B (storage
// kept for the next call) and leaves the reduced matrix in a.
static float* reference_steps(float* a, int n) {
    if (n < 0) n = 0;
    float* b = (float*)inva_scratch_reserve(&reference_b, (size_t)n * (size_t)n * sizeof(float));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) b[i * n + j] = i == j ? 1.0f : 0.0f;

    for (int s = 0; s < n; s++) {
        float pivot = a[s * n + s];
        for (int j = 0; j < n; j++) {
            a[s * n + j] = (float)((double)a[s * n + j] / (double)pivot);
            b[s * n + j] = (float)((double)b[s * n + j] / (double)pivot);
        }
        for (int m = 0; m < n; m++) {
            if (m == s) continue;
            float factor = a[m * n + s];
            for (int j = 0; j < n; j++) {
                a[m * n + j] = (float)((double)a[m * n + j] - (double)factor * (double)a[s * n + j]);
                b[m * n + j] = (float)((double)b[m * n + j] - (double)factor * (double)b[s * n + j]);
            }
        }
    }

    return b;
}

void inva_reference(float* a, int n) {
    if (SimE_Debug) prim_prg_odb_bkpt("inva");
    if (SimE_Debug && prim_prg_odb_ltrace_active("inva")) {
        printf("row=%d", n);
        // The address is shown as the 32-bit hexadecimal word it always was.
        printf(" \n  the adress of a= %0x\n a =[", (unsigned)(uintptr_t)a);
        print_rows(a, n);
        printf("]");
    }
    const float* b = reference_steps(a, n);
    if (SimE_Debug) prim_prg_odb_bkpt("inv");
    if (SimE_Debug && prim_prg_odb_ltrace_active("inv")) {
        printf(" \n B =[");
        print_rows(b, n);
        printf("]");
        printf(" \n a =[");
        print_rows(a, n);
        printf("]");
    }
    if (n > 0) memcpy(a, b, (size_t)n * (size_t)n * sizeof(float));
}

// ---- The fast path -------------------------------------------------------
//
// The inverse is built in the columns already eliminated, so each step
// updates the n x n entries once instead of twice (the reduced matrix in
// the reference's working copy and its working matrix B), with the same
// operations on the same values for every entry the reference keeps.
//
// What the in-place form does not hold is the rest of B: before step s,
// column j >= s of B is 1 on the diagonal and a zero elsewhere, and the
// reference's updates of those zeros (0 / pivot, 0 - factor * 0) give them
// signs that matter once column j is eliminated with a zero factor. The
// sign is the same in every such column of a row (each update of a row is
// the same for all of them), so one bit per row carries it:
//   pivot row s:  neg[s] ^= sign(pivot)
//   other rows m: -0 stays only when the subtracted product is +0, i.e.
//                 neg[m] &= (sign(factor[m]) == neg[s])
// and at step s row m's column s starts from that signed zero.
//
// This holds while every pivot is finite and nonzero and every factor is
// finite (0 / 0 or an infinite factor would turn those zeros into NaN in
// the reference). Outside that, or when the result holds an infinity or a
// NaN (whose bits the vector code need not reproduce), the reference runs
// on a saved copy of the input.

static InvaScratch saved_input;
static InvaScratch pivot_row;
static InvaScratch row_negative_zero;
static long reference_runs;

// 1 when a holds the inverse, 0 when the reference must run instead (a is
// then partly overwritten).
static int inva_in_place(float* a, int n, const InvaKernels* k) {
    double* prow = (double*)inva_scratch_reserve(&pivot_row, (size_t)n * sizeof(double));
    unsigned char* neg = (unsigned char*)inva_scratch_reserve(&row_negative_zero, (size_t)n);
    memset(neg, 0, (size_t)n);

    for (int s = 0; s < n; s++) {
        float* rs = a + (size_t)s * n;
        const float pivot = rs[s];
        if (!isfinite(pivot) || pivot == 0.0f) return 0;
        k->divide(rs, prow, pivot, s, n);
        neg[s] ^= signbit(pivot) ? 1 : 0;
        if (!k->eliminate(a, n, s, 0, s, prow, neg, neg[s]) || !k->eliminate(a, n, s, s + 1, n, prow, neg, neg[s]))
            return 0;
    }
    return k->all_finite(a, (long)n * n);
}

void inva_untraced(float* a, int n) {
    if (n <= 0) return;
    const size_t bytes = (size_t)n * n * sizeof(float);
    float* saved = (float*)inva_scratch_reserve(&saved_input, bytes);
    memcpy(saved, a, bytes);
    if (inva_in_place(a, n, inva_kernels())) return;
    memcpy(a, saved, bytes);
    reference_runs++;
    const float* b = reference_steps(a, n);
    memcpy(a, b, bytes);
}

void inva(float* a, int n) {
    if (SimE_Debug) {
        // The trace points print the reference's working matrices.
        reference_runs++;
        inva_reference(a, n);
        return;
    }
    inva_untraced(a, n);
}

long inva_reference_runs(void) { return reference_runs; }

// ---- Choice of kernels ----------------------------------------------------

static const InvaKernels* selected_kernels;
static int selected_path;

static int cpu_has_avx2_fma(void) {
#if defined(CELLSIM_INVA_HAVE_AVX2)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return 0;
#endif
}

int inva_select_path(int path) {
    if (path == INVA_PATH_AUTO) path = cpu_has_avx2_fma() ? INVA_PATH_AVX2 : INVA_PATH_PORTABLE;
    if (path == INVA_PATH_PORTABLE) {
        selected_kernels = &inva_kernels_portable;
        selected_path = path;
        return 1;
    }
#if defined(CELLSIM_INVA_HAVE_AVX2)
    if (path == INVA_PATH_AVX2 && cpu_has_avx2_fma()) {
        selected_kernels = &inva_kernels_avx2;
        selected_path = path;
        return 1;
    }
#endif
    return 0;
}

const InvaKernels* inva_kernels(void) {
    if (!selected_kernels) inva_select_path(INVA_PATH_AUTO);
    return selected_kernels;
}

int inva_current_path(void) {
    inva_kernels();
    return selected_path;
}
