// inva on two-group systems, stepping one vector per group for the rows
// not yet pivoted (why that is exact: matrix_inverse_groups.h).
#include "cellctl/matrix_inverse_groups.h"

#include <math.h>
#include <string.h>

#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "runtime/kernel.h"

static InvaScratch group_storage;  // the two group vectors, then the diagonal
static InvaScratch pivot_storage;
static InvaScratch sign_storage;

void two_groups_fill(float* a, int n, int q, const float* off0, const float* off1, const float* diag) {
    for (int r = 0; r < n; r++) {
        const float* off = r < q ? off0 : off1;
        memcpy(a + (size_t)r * n, off, sizeof(float) * (size_t)n);
        a[(size_t)r * n + r] = diag[r];
    }
}

// 1 when a holds inva's result; 0 when inva's fast path would not hold
// (a is then partly overwritten).
static int two_groups_in_place(float* a, int n, int q, const float* off0, const float* off1, const float* diag,
                               const InvaKernels* k) {
    float* group = (float*)inva_scratch_reserve(&group_storage, sizeof(float) * 3 * (size_t)n);
    float* d = group + 2 * (size_t)n;
    double* prow = (double*)inva_scratch_reserve(&pivot_storage, sizeof(double) * (size_t)n);
    unsigned char* neg = (unsigned char*)inva_scratch_reserve(&sign_storage, (size_t)n + 2);
    unsigned char* group_neg = neg + n;
    memcpy(group, off0, sizeof(float) * (size_t)n);
    memcpy(group + n, off1, sizeof(float) * (size_t)n);
    memcpy(d, diag, sizeof(float) * (size_t)n);
    group_neg[0] = group_neg[1] = 0;

    for (int s = 0; s < n; s++) {
        const int g = s < q ? 0 : 1;
        float* rs = a + (size_t)s * n;
        memcpy(rs, group + (size_t)g * n, sizeof(float) * (size_t)n);
        rs[s] = d[s];
        neg[s] = group_neg[g];
        const float pivot = rs[s];
        if (!isfinite(pivot) || pivot == 0.0f) return 0;
        k->divide(rs, prow, pivot, s, n);
        neg[s] ^= signbit(pivot) ? 1 : 0;
        if (!k->eliminate(a, n, s, 0, s, prow, neg, neg[s])) return 0;
        if (s + 1 == n) break;

        // The groups that still have rows below s: group 0 while s + 1 < q,
        // group 1 when q < n.
        const int first = s + 1 < q ? 0 : 1;
        const int last = q < n ? 2 : 1;
        const double f0 = group[s];
        const double f1 = group[(size_t)n + s];
        if (!k->eliminate(group, n, s, first, last, prow, group_neg, neg[s])) return 0;
        if (s + 1 < q) k->row_less(d + s + 1, prow + s + 1, f0, q - (s + 1));
        const int lo = s + 1 > q ? s + 1 : q;
        if (lo < n) k->row_less(d + lo, prow + lo, f1, n - lo);
    }
    return k->all_finite(a, (long)n * n);
}

void inva_two_groups(float* a, int n, int q, const float* off0, const float* off1, const float* diag) {
    if (n <= 0 && !SimE_Debug) return;
    if (!SimE_Debug && two_groups_in_place(a, n, q, off0, off1, diag, inva_kernels())) return;
    two_groups_fill(a, n, q, off0, off1, diag);
    inva(a, n);
}
