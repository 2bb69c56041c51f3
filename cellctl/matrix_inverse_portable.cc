// Portable kernels of the inversion and the power product: double
// arithmetic on the compiler's generic vectors (lane by lane IEEE
// operations, so the same bits as scalar code), any processor.
#include <string.h>

#include "cellctl/matrix_inverse_kernels.h"

// Both types have four lanes, so __builtin_convertvector widens and narrows lane for lane;
// update_row moves them through memcpy because a + j need not be aligned to the vector size.
typedef float float4 __attribute__((vector_size(16)));
typedef double double4 __attribute__((vector_size(32)));

// a[j] -= f * b[j] for one row, four at a time.
static inline void update_row(float* a, const double* b, double f, int n) {
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        float4 x;
        double4 y;
        memcpy(&x, a + j, sizeof x);
        memcpy(&y, b + j, sizeof y);
        // The callers pass f and b as widened floats, so the product (at most 48 significant bits)
        // is exact in double and only the difference rounds. A fused multiply-subtract therefore
        // gives the same bits.
        const double4 d = __builtin_convertvector(x, double4) - f * y;
        x = __builtin_convertvector(d, float4);
        memcpy(a + j, &x, sizeof x);
    }
    for (; j < n; j++) a[j] = (float)((double)a[j] - f * b[j]);
}

static void divide_portable(float* row, double* prow, float pivot, int s, int n) {
    for (int j = 0; j < n; j++) {
        // Column s counts as 1, which makes row[s] the reciprocal: pivot 4, s = 1 and row {8, 4,
        // 2} give {2, 0.25, 0.5}.
        const float x = j == s ? 1.0f : row[j];
        row[j] = (float)((double)x / (double)pivot);
        // Widened from the stored float, not from the double quotient, so later steps subtract
        // multiples of exactly what the row holds.
        prow[j] = row[j];
    }
}

static int eliminate_portable(float* a, int n, int s, int m_begin, int m_end, const double* prow, unsigned char* neg,
                              unsigned char neg_s) {
    int finite = 1;
    for (int m = m_begin; m < m_end; m++) {
        float* row = a + (long)m * n;
        float zero;
        // Must come before update_row, which overwrites column s too. With f = 2 and prow[s] =
        // 0.25, update_row leaves 1.5 there and inva_finish_row replaces it with 0 - 0.5 = -0.5. A
        // factor that is not finite only clears the flag; the remaining rows are still stepped.
        const double f = inva_take_factor(row, s, &neg[m], neg_s, &finite, &zero);
        update_row(row, prow, f, n);
        inva_finish_row(row, s, zero, f, prow);
    }
    return finite;
}

static int all_finite_portable(const float* a, long count) {
    unsigned all_ones = 0;
    for (long i = 0; i < count; i++) all_ones |= !__builtin_isfinite(a[i]);
    return !all_ones;
}

// Four rows at a time for independent work per column; each row's sum
// stays sequential in c.
static void power_rows_portable(const float* w, const float* noise, float* p, int n) {
    int r = 0;
    for (; r + 4 <= n; r += 4) {
        const float* w0 = w + (long)r * n;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int c = 0; c < n; c++) {
            const double x = noise[c];
            // Narrowing after each term is part of the result, so a row's sum cannot be split or
            // reordered; the tail loop below rounds the same way.
            s0 = (float)((double)w0[c] * x + (double)s0);
            s1 = (float)((double)w0[n + c] * x + (double)s1);
            s2 = (float)((double)w0[2 * n + c] * x + (double)s2);
            s3 = (float)((double)w0[3 * n + c] * x + (double)s3);
        }
        p[r] = s0;
        p[r + 1] = s1;
        p[r + 2] = s2;
        p[r + 3] = s3;
    }
    for (; r < n; r++) {
        float acc = 0.0f;
        for (int c = 0; c < n; c++) acc = (float)((double)w[(long)r * n + c] * (double)noise[c] + (double)acc);
        p[r] = acc;
    }
}

static int pivot_step_portable(const PivotStep* st) {
    const int n = st->n, s = st->s, first = st->first;
    const float* x = st->in[s < st->n_other ? 0 : 1];
    float* row = st->row;
    const double pivot = st->pivot;
    // The whole pivot row is finished before any group is stepped, since out[h] may be the very
    // vector x reads.
    for (int j = first; j < n; j++) row[j] = (float)((double)x[j] / pivot);
    if (s >= first) row[s] = (float)(1.0 / pivot);
    for (int h = 0; h < 2; h++) {
        if (!st->active[h]) continue;
        const float* in = st->in[h];
        float* out = st->out[h];
        const double f = st->factor[h];
        for (int j = first; j < n; j++) out[j] = (float)((double)in[j] - f * (double)row[j]);
        if (s >= first) out[s] = (float)(0.0 - f * (double)row[s]);
    }
    // Only rows below s still need their diagonal. With n = 5, n_other = 2 and s = 1, group 0 has
    // no rows left and columns 2 to 4 all take factor[1].
    if (st->active[0] || st->active[1])
        for (int j = s + 1 > first ? s + 1 : first; j < n; j++)
            st->d[j] = (float)((double)st->d[j] - st->factor[j < st->n_other ? 0 : 1] * (double)row[j]);
    if (st->lower) {
        for (int k = 0; k < 4; k++) st->lower[k] = 0;
        pivot_row_lower(row, st->noise, s, 0, st->lower);
    }
    return pivot_row_flags(row, s, first, n);
}

static int back_substitute_portable(const float* pivot_rows, long stride, const double* lower, int n, double* z) {
    // Downward, because z[s] needs every z[j] with j > s. The last row has no such terms and is
    // just its lower sums; on a return of 0 the entries below s stay unwritten.
    for (int s = n - 1; s >= 0; s--) {
        const float* row = pivot_rows + s * stride;
        double a0 = lower[4 * s], a1 = lower[4 * s + 1], a2 = lower[4 * s + 2], a3 = lower[4 * s + 3];
        int j = s + 1;
        // For n = 8 and s = 1, columns 2 to 5 go one to each sum and columns 6 and 7 into a0.
        for (; j + 4 <= n; j += 4) {
            a0 += -(double)row[j] * z[j];
            a1 += -(double)row[j + 1] * z[j + 1];
            a2 += -(double)row[j + 2] * z[j + 2];
            a3 += -(double)row[j + 3] * z[j + 3];
        }
        for (; j < n; j++) a0 += -(double)row[j] * z[j];
        z[s] = (a0 + a1) + (a2 + a3);
        if (!__builtin_isfinite(z[s])) return 0;
    }
    return 1;
}

// Filled by position, so the order must follow InvaKernels' fields; update_row serves directly as
// row_less. The header's extern declaration gives this const object external linkage.
const InvaKernels inva_kernels_portable = {divide_portable,         eliminate_portable,  update_row,
                                           all_finite_portable,     power_rows_portable, pivot_step_portable,
                                           back_substitute_portable};
