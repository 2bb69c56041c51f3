// inva on two-group systems, stepping one vector per group for the rows
// not yet pivoted (why it is exact: matrix_inverse_groups.h).
#include "cellctl/matrix_inverse_groups.h"

#include <math.h>
#include <string.h>

#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"

static InvaScratch group_storage;  // the two group vectors, then the diagonal
static InvaScratch pivot_storage;
static InvaScratch sign_storage;

void two_groups_fill(float* a, int n, int n_other, const float* off_other, const float* off_class0, const float* diag) {
    for (int r = 0; r < n; r++) {
        const float* off = r < n_other ? off_other : off_class0;
        memcpy(a + (size_t)r * n, off, sizeof(float) * (size_t)n);
        a[(size_t)r * n + r] = diag[r];
    }
}

// The elimination before some step s: rows [0, s) of a pivoted and stored
// (row stride n), the rows below as one vector per group (group, 2 x n),
// their own diagonal entries d and the groups' zero signs; neg holds the
// stored rows' zero signs.
struct GroupsState {
    float* a;
    int n, n_other;
    float* group;
    float* d;
    double* prow;
    unsigned char* neg;
    unsigned char group_neg[2];
};

// The state before step 0: the system's shared rows and diagonal.
static void state_start(GroupsState* st, const float* off_other, const float* off_class0, const float* diag) {
    const size_t n = (size_t)st->n;
    memcpy(st->group, off_other, sizeof(float) * n);
    memcpy(st->group + n, off_class0, sizeof(float) * n);
    memcpy(st->d, diag, sizeof(float) * n);
}

static GroupsState state_reserve(float* a, int n, int n_other) {
    GroupsState st;
    st.a = a;
    st.n = n;
    st.n_other = n_other;
    st.group = (float*)inva_scratch_reserve(&group_storage, sizeof(float) * 3 * (size_t)n);
    st.d = st.group + 2 * (size_t)n;
    st.prow = (double*)inva_scratch_reserve(&pivot_storage, sizeof(double) * (size_t)n);
    st.neg = (unsigned char*)inva_scratch_reserve(&sign_storage, (size_t)n);
    st.group_neg[0] = st.group_neg[1] = 0;
    return st;
}

// Steps [s_begin, s_end) as inva makes them, checking every pivot and
// every factor of a group with rows left as inva checks them. Returns 0
// where inva's fast path would not hold.
static int two_groups_steps(GroupsState* st, int s_begin, int s_end, const InvaKernels* k) {
    const int n = st->n, n_other = st->n_other;
    float* group = st->group;
    float* d = st->d;
    for (int s = s_begin; s < s_end; s++) {
        const int g = s < n_other ? 0 : 1;
        float* rs = st->a + (size_t)s * n;
        memcpy(rs, group + (size_t)g * n, sizeof(float) * (size_t)n);
        rs[s] = d[s];
        st->neg[s] = st->group_neg[g];
        const float pivot = rs[s];
        if (!isfinite(pivot) || pivot == 0.0f) return 0;
        k->divide(rs, st->prow, pivot, s, n);
        st->neg[s] ^= signbit(pivot) ? 1 : 0;
        if (!k->eliminate(st->a, n, s, 0, s, st->prow, st->neg, st->neg[s])) return 0;
        if (s + 1 == n) break;

        // The groups that still have rows below s: group 0 while
        // s + 1 < n_other, group 1 when n_other < n.
        const int first = s + 1 < n_other ? 0 : 1;
        const int last = n_other < n ? 2 : 1;
        const double f0 = group[s];
        const double f1 = group[(size_t)n + s];
        if (!k->eliminate(group, n, s, first, last, st->prow, st->group_neg, st->neg[s])) return 0;
        if (s + 1 < n_other) k->row_less(d + s + 1, st->prow + s + 1, f0, n_other - (s + 1));
        const int lo = s + 1 > n_other ? s + 1 : n_other;
        if (lo < n) k->row_less(d + lo, st->prow + lo, f1, n - lo);
    }
    return 1;
}

// 1 when a holds inva's result; 0 when inva's fast path would not hold
// (a is then partly overwritten).
static int two_groups_in_place(float* a, int n, int n_other, const float* off_other, const float* off_class0,
                               const float* diag, const InvaKernels* k) {
    GroupsState st = state_reserve(a, n, n_other);
    state_start(&st, off_other, off_class0, diag);
    return two_groups_steps(&st, 0, n, k) && k->all_finite(a, (long)n * n);
}

// two_groups_steps' divisions and group steps without stepping the rows
// already pivoted, each step in one pass (InvaKernels::pivot_step). The groups' zero signs are left out:
// they start positive and a step only clears them (the claim above), so
// every group row's zero in the pivot column is +0.
int two_groups_pivot_rows(float* a, int n, int n_other, const float* off_other, const float* off_class0,
                          const float* diag, const float* noise, double* lower, int* signed_rows) {
    *signed_rows = 1;
    if (n <= 0) return 1;
    GroupsState st = state_reserve(a, n, n_other);
    state_start(&st, off_other, off_class0, diag);
    const InvaKernels* k = inva_kernels();
    PivotStep step;
    step.in[0] = step.out[0] = st.group;
    step.in[1] = step.out[1] = st.group + n;
    step.d = st.d;
    step.first = 0;
    step.n = n;
    step.n_other = n_other;
    step.noise = noise;
    int flags = PIVOT_ROW_FINITE | PIVOT_ROW_SIGNED;
    for (int s = 0; s < n; s++) {
        step.row = a + (size_t)s * n;
        step.s = s;
        step.lower = lower + 4 * (size_t)s;
        step.pivot = st.d[s];
        if (!isfinite(step.pivot) || step.pivot == 0.0f) return 0;
        // The groups that still have rows below s, and their factors.
        step.active[0] = s + 1 < n_other;
        step.active[1] = s + 1 < n && n_other < n;
        for (int h = 0; h < 2; h++) {
            step.factor[h] = step.active[h] ? step.in[h][s] : 0.0;
            if (!isfinite(step.factor[h])) return 0;
        }
        flags &= k->pivot_step(&step);
        if (!(flags & PIVOT_ROW_FINITE)) return 0;
    }
    *signed_rows = (flags & PIVOT_ROW_SIGNED) != 0;
    return 1;
}

void inva_two_groups(float* a, int n, int n_other, const float* off_other, const float* off_class0, const float* diag) {
    if (n <= 0) return;
    if (two_groups_in_place(a, n, n_other, off_other, off_class0, diag, inva_kernels())) return;
    two_groups_fill(a, n, n_other, off_other, off_class0, diag);
    inva_untraced(a, n);
}
