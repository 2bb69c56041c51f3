#include "cellctl/inverse_append.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"

namespace {

// inverse_record_full's working copy and its pivot row in double.
InvaScratch work_storage;
InvaScratch pivot_row_storage;

void* grow(void* p, size_t bytes) {
    void* q = realloc(p, bytes > 0 ? bytes : 1);
    if (!q) abort();
    return q;
}

// Room for n rows; the arrays keep their contents (restrided) when grown.
void reserve(InverseRecord* r, int n) {
    if (n <= r->cap) return;
    int cap = r->cap > 0 ? r->cap : 32;
    while (cap < n) cap *= 2;
    float* arrays[3] = {r->inv, r->prow, r->fac};
    for (int k = 0; k < 3; k++) {
        float* fresh = (float*)grow(nullptr, sizeof(float) * (size_t)cap * (size_t)cap);
        for (int i = 0; i < r->n; i++)
            memcpy(fresh + (size_t)i * cap, arrays[k] + (size_t)i * r->cap, sizeof(float) * (size_t)r->n);
        free(arrays[k]);
        arrays[k] = fresh;
    }
    r->inv = arrays[0];
    r->prow = arrays[1];
    r->fac = arrays[2];
    r->pivot = (float*)grow(r->pivot, sizeof(float) * (size_t)cap);
    r->neg_step = (unsigned char*)grow(r->neg_step, (size_t)cap);
    r->neg = (unsigned char*)grow(r->neg, (size_t)cap);
    r->cap = cap;
}

inline int usable_pivot(float p) { return isfinite(p) && p != 0.0f; }

// x - f * y as inva's kernels form it: in double, stored as float.
inline float less(float x, float f, float y) { return (float)((double)x - (double)f * (double)y); }

InvaScratch column_storage;  // the new column, contiguous, while it is brought up to date

}  // namespace

void inverse_clear(InverseRecord* r) { r->n = 0; }

int inverse_record_full(InverseRecord* r, const float* w, int n) {
    r->n = 0;
    if (n <= 0) return 1;
    reserve(r, n);
    const size_t nn = (size_t)n * n;
    float* a = (float*)inva_scratch_reserve(&work_storage, sizeof(float) * nn);
    double* prow = (double*)inva_scratch_reserve(&pivot_row_storage, sizeof(double) * (size_t)n);
    memcpy(a, w, sizeof(float) * nn);
    memset(r->neg, 0, (size_t)n);
    const InvaKernels* k = inva_kernels();
    // inva's fast path (matrix_inverse.cc, inva_in_place) step by step,
    // with what each step used written down.
    for (int s = 0; s < n; s++) {
        float* rs = a + (size_t)s * n;
        const float pivot = rs[s];
        if (!usable_pivot(pivot)) return 0;
        r->pivot[s] = pivot;
        for (int m = 0; m < n; m++) r->fac[(size_t)s * r->cap + m] = a[(size_t)m * n + s];
        k->divide(rs, prow, pivot, s, n);
        memcpy(r->prow + (size_t)s * r->cap, rs, sizeof(float) * (size_t)n);
        r->neg[s] ^= signbit(pivot) ? 1 : 0;
        r->neg_step[s] = r->neg[s];
        if (!k->eliminate(a, n, s, 0, s, prow, r->neg, r->neg[s]) ||
            !k->eliminate(a, n, s, s + 1, n, prow, r->neg, r->neg[s]))
            return 0;
    }
    if (!k->all_finite(a, (long)nn)) return 0;
    for (int m = 0; m < n; m++) memcpy(r->inv + (size_t)m * r->cap, a + (size_t)m * n, sizeof(float) * (size_t)n);
    r->n = n;
    return 1;
}

int inverse_record_groups(InverseRecord* r, int n, int q, const float* off0, const float* off1, const float* diag) {
    r->n = 0;
    if (n <= 0) return 1;
    reserve(r, n);
    float* a = (float*)inva_scratch_reserve(&work_storage, sizeof(float) * (size_t)n * n);
    if (!two_groups_record(r, a, n, q, off0, off1, diag)) return 0;
    r->n = n;
    return 1;
}

int inverse_append(InverseRecord* r, const float* new_row, const float* new_col) {
    const int n = r->n;
    reserve(r, n + 1);
    const int cap = r->cap;
    float* inv = r->inv;

    // 1. The new column through the recorded steps. Column n is never a
    //    pivot column before step n, so row s's entry there is divided
    //    (no 1 / pivot replacement) and every other row takes its factor.
    //    Held in inv's column n, which is the reduced matrix's until step n.
    // Each product-and-difference by the kernels' row_less_float: a float
    // product is exact in double, so f[m] * v and v * f[m] are one value.
    const InvaKernels* k = inva_kernels();
    float* column = (float*)inva_scratch_reserve(&column_storage, sizeof(float) * (size_t)(n > 0 ? n : 1));
    memcpy(column, new_col, sizeof(float) * (size_t)n);
    for (int s = 0; s < n; s++) {
        const float v = (float)((double)column[s] / (double)r->pivot[s]);
        r->prow[(size_t)s * cap + n] = v;
        k->row_less_float(column, r->fac + (size_t)s * cap, v, n);  // row s too, then put back:
        column[s] = v;
    }
    for (int m = 0; m < n; m++) inv[(size_t)m * cap + n] = column[m];

    // 2. The new row through the recorded steps, in place as inva holds it.
    float* row = inv + (size_t)n * cap;
    memcpy(row, new_row, sizeof(float) * (size_t)(n + 1));
    unsigned char neg = 0;
    for (int s = 0; s < n; s++) {
        const float* ps = r->prow + (size_t)s * cap;
        const float f = row[s];
        if (!isfinite(f)) return r->n = 0, 0;
        r->fac[(size_t)s * cap + n] = f;
        const float zero = neg ? -0.0f : 0.0f;
        neg = neg && (signbit(f) ? 1 : 0) == r->neg_step[s];
        k->row_less_float(row, ps, f, n + 1);
        row[s] = less(zero, f, ps[s]);
    }

    // 3. Step n on every row.
    const float pivot = row[n];
    if (!usable_pivot(pivot)) return r->n = 0, 0;
    r->pivot[n] = pivot;
    for (int m = 0; m < n; m++) r->fac[(size_t)n * cap + m] = inv[(size_t)m * cap + n];
    r->fac[(size_t)n * cap + n] = pivot;
    for (int j = 0; j <= n; j++) {
        const float x = j == n ? 1.0f : row[j];
        row[j] = (float)((double)x / (double)pivot);
    }
    memcpy(r->prow + (size_t)n * cap, row, sizeof(float) * (size_t)(n + 1));
    neg ^= signbit(pivot) ? 1 : 0;
    r->neg[n] = neg;
    r->neg_step[n] = neg;
    for (int m = 0; m < n; m++) {
        float* rm = inv + (size_t)m * cap;
        const float f = rm[n];
        if (!isfinite(f)) return r->n = 0, 0;
        const float zero = r->neg[m] ? -0.0f : 0.0f;
        r->neg[m] = r->neg[m] && (signbit(f) ? 1 : 0) == neg;
        k->row_less_float(rm, row, f, n + 1);
        rm[n] = less(zero, f, row[n]);
    }
    for (int m = 0; m <= n; m++)
        if (!k->all_finite(inv + (size_t)m * cap, n + 1)) return r->n = 0, 0;
    r->n = n + 1;
    return 1;
}

void inverse_copy(const InverseRecord* r, float* out) {
    for (int m = 0; m < r->n; m++)
        memcpy(out + (size_t)m * r->n, r->inv + (size_t)m * r->cap, sizeof(float) * (size_t)r->n);
}
