// inva on two-group systems, stepping one vector per group for the rows
// not yet pivoted, from scratch or from the state kept at the groups'
// boundary (why both are exact: matrix_inverse_groups.h).
#include "cellctl/matrix_inverse_groups.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/inverse_append.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "runtime/kernel.h"

static InvaScratch group_storage;  // the two group vectors, then the diagonal
static InvaScratch pivot_storage;
static InvaScratch sign_storage;
static InvaScratch column_storage;
static InvaScratch source_storage;

void two_groups_fill(float* a, int n, int q, const float* off0, const float* off1, const float* diag) {
    for (int r = 0; r < n; r++) {
        const float* off = r < q ? off0 : off1;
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
    int n, q;
    float* group;
    float* d;
    double* prow;
    unsigned char* neg;
    unsigned char group_neg[2];
    int pivot_rows_only;  // rows already pivoted are left as their pivot rows
};

// The state before step 0: the system's shared rows and diagonal.
static void state_start(GroupsState* st, const float* off0, const float* off1, const float* diag) {
    const size_t n = (size_t)st->n;
    memcpy(st->group, off0, sizeof(float) * n);
    memcpy(st->group + n, off1, sizeof(float) * n);
    memcpy(st->d, diag, sizeof(float) * n);
}

// What the steps below q leave for a later system with the same first q
// rows (GroupsKept): each step's pivot, the stored rows' factors and both
// groups' factors.
struct StepRecord {
    GroupsKept* k;
    int finite;  // every group factor finite, rows or not
};

static GroupsState state_reserve(float* a, int n, int q) {
    GroupsState st;
    st.a = a;
    st.n = n;
    st.q = q;
    st.group = (float*)inva_scratch_reserve(&group_storage, sizeof(float) * 3 * (size_t)n);
    st.d = st.group + 2 * (size_t)n;
    st.prow = (double*)inva_scratch_reserve(&pivot_storage, sizeof(double) * (size_t)n);
    st.neg = (unsigned char*)inva_scratch_reserve(&sign_storage, (size_t)n);
    st.group_neg[0] = st.group_neg[1] = 0;
    st.pivot_rows_only = 0;
    return st;
}

// Steps [s_begin, s_end) as inva makes them. With a record, both group
// vectors are stepped at every step (a group without rows left is then
// kept up to date for rows a later system adds), but only the factors of
// groups with rows are checked, as inva checks them. Returns 0 where
// inva's fast path would not hold.
// With `full`, also what inverse_append needs of each step (inverse_append.h).
static int two_groups_steps(GroupsState* st, int s_begin, int s_end, StepRecord* rec, InverseRecord* full,
                            const InvaKernels* k) {
    const int n = st->n, q = st->q;
    float* group = st->group;
    float* d = st->d;
    for (int s = s_begin; s < s_end; s++) {
        const int g = s < q ? 0 : 1;
        float* rs = st->a + (size_t)s * n;
        memcpy(rs, group + (size_t)g * n, sizeof(float) * (size_t)n);
        rs[s] = d[s];
        st->neg[s] = st->group_neg[g];
        const float pivot = rs[s];
        if (!isfinite(pivot) || pivot == 0.0f) return 0;
        if (rec) {
            GroupsKept* kp = rec->k;
            kp->pivot[s] = pivot;
            double* fac = kp->fac + (size_t)s * kp->cap;
            for (int t = 0; t < s; t++) fac[t] = st->a[(size_t)t * n + s];
            kp->group_fac[2 * s] = group[s];
            kp->group_fac[2 * s + 1] = group[(size_t)n + s];
        }
        if (full) {
            full->pivot[s] = pivot;
            float* fac = full->fac + (size_t)s * full->cap;
            for (int m = 0; m < s; m++) fac[m] = st->a[(size_t)m * n + s];
            fac[s] = pivot;
            for (int m = s + 1; m < n; m++) fac[m] = group[(size_t)(m < q ? 0 : 1) * n + s];
        }
        k->divide(rs, st->prow, pivot, s, n);
        st->neg[s] ^= signbit(pivot) ? 1 : 0;
        if (full) {
            memcpy(full->prow + (size_t)s * full->cap, rs, sizeof(float) * (size_t)n);
            full->neg_step[s] = st->neg[s];
        }
        if (!st->pivot_rows_only && !k->eliminate(st->a, n, s, 0, s, st->prow, st->neg, st->neg[s])) return 0;
        if (s + 1 == n && !rec) break;

        // The groups that still have rows below s: group 0 while s + 1 < q,
        // group 1 when q < n.
        int first = s + 1 < q ? 0 : 1;
        int last = q < n ? 2 : 1;
        if (s + 1 == n) first = last = 0;
        const double f0 = group[s];
        const double f1 = group[(size_t)n + s];
        if (rec) {
            rec->finite &= k->eliminate(group, n, s, 0, 2, st->prow, st->group_neg, st->neg[s]);
            if (first < last && first == 0 && !isfinite(f0)) return 0;
            if (first < last && last == 2 && !isfinite(f1)) return 0;
        } else if (!k->eliminate(group, n, s, first, last, st->prow, st->group_neg, st->neg[s])) {
            return 0;
        }
        if (s + 1 < q) k->row_less(d + s + 1, st->prow + s + 1, f0, q - (s + 1));
        const int lo = s + 1 > q ? s + 1 : q;
        if (lo < n) k->row_less(d + lo, st->prow + lo, f1, n - lo);
    }
    return 1;
}

// 1 when a holds inva's result; 0 when inva's fast path would not hold
// (a is then partly overwritten).
static int two_groups_in_place(float* a, int n, int q, const float* off0, const float* off1, const float* diag,
                               const InvaKernels* k) {
    GroupsState st = state_reserve(a, n, q);
    state_start(&st, off0, off1, diag);
    return two_groups_steps(&st, 0, n, nullptr, nullptr, k) && k->all_finite(a, (long)n * n);
}

int two_groups_record(InverseRecord* r, float* a, int n, int q, const float* off0, const float* off1,
                      const float* diag) {
    if (n <= 0) return 1;
    const InvaKernels* k = inva_kernels();
    GroupsState st = state_reserve(a, n, q);
    state_start(&st, off0, off1, diag);
    if (!two_groups_steps(&st, 0, n, nullptr, r, k) || !k->all_finite(a, (long)n * n)) return 0;
    for (int m = 0; m < n; m++) memcpy(r->inv + (size_t)m * r->cap, a + (size_t)m * n, sizeof(float) * (size_t)n);
    memcpy(r->neg, st.neg, (size_t)n);
    return 1;
}

int two_groups_pivot_rows(float* a, int n, int q, const float* off0, const float* off1, const float* diag) {
    if (n <= 0) return 1;
    GroupsState st = state_reserve(a, n, q);
    st.pivot_rows_only = 1;
    state_start(&st, off0, off1, diag);
    return two_groups_steps(&st, 0, n, nullptr, nullptr, inva_kernels());
}

void inva_two_groups(float* a, int n, int q, const float* off0, const float* off1, const float* diag) {
    if (n <= 0 && !SimE_Debug) return;
    if (!SimE_Debug && two_groups_in_place(a, n, q, off0, off1, diag, inva_kernels())) return;
    two_groups_fill(a, n, q, off0, off1, diag);
    inva(a, n);
}

// ---- From the state kept at the boundary ---------------------------------

static void* grow_array(void* p, size_t bytes) {
    void* r = realloc(p, bytes > 0 ? bytes : 1);
    if (!r) abort();
    return r;
}

// Room for n columns; a kept state of another capacity is dropped (the
// factor table's stride changes).
static void kept_reserve(GroupsKept* kp, int n) {
    if (kp->cap >= n) return;
    const int cap = n > 2 * kp->cap ? n : 2 * kp->cap;
    const size_t c = (size_t)cap;
    kp->id = (int*)grow_array(kp->id, sizeof(int) * c);
    kp->input = (float*)grow_array(kp->input, sizeof(float) * 3 * c);
    kp->rows = (float*)grow_array(kp->rows, sizeof(float) * c * c);
    kp->group = (float*)grow_array(kp->group, sizeof(float) * 3 * c);
    kp->neg = (unsigned char*)grow_array(kp->neg, c);
    kp->pivot = (float*)grow_array(kp->pivot, sizeof(float) * c);
    kp->fac = (double*)grow_array(kp->fac, sizeof(double) * c * c);
    kp->group_fac = (float*)grow_array(kp->group_fac, sizeof(float) * 2 * c);
    kp->cap = cap;
    kp->q = -1;
}

static int same_float(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

static int same_input(const GroupsKept* kp, int old_c, const float* off0, const float* off1, const float* diag, int c) {
    const float* in = kp->input + 3 * (size_t)old_c;
    return same_float(in[0], off0[c]) && same_float(in[1], off1[c]) && same_float(in[2], diag[c]);
}

// Column c of a system whose first qk rows are the kept ones, through
// steps 0 .. qk-1 from the recorded pivots and factors: the stored rows'
// entries to column[0 .. qk), both groups' entries and its own row's
// diagonal entry (its row in group g).
static void kept_column(const GroupsKept* kp, const InvaKernels* k, int qk, float off0, float off1, float diag, int g,
                        float* column, float* g0, float* g1, float* own) {
    float x0 = off0, x1 = off1, dd = diag;
    for (int s = 0; s < qk; s++) {
        const float v = (float)((double)x0 / (double)kp->pivot[s]);
        k->row_less(column, kp->fac + (size_t)s * kp->cap, v, s);
        column[s] = v;
        const double f0 = kp->group_fac[2 * s], f1 = kp->group_fac[2 * s + 1];
        x0 = (float)((double)x0 - f0 * (double)v);
        x1 = (float)((double)x1 - f1 * (double)v);
        dd = (float)((double)dd - (g == 0 ? f0 : f1) * (double)v);
    }
    *g0 = x0;
    *g1 = x1;
    *own = dd;
}

// The state before step kp->q of the new system from the kept one: 1, or
// 0 when nothing kept fits (st untouched then).
static int state_from_kept(GroupsKept* kp, GroupsState* st, const float* off0, const float* off1, const float* diag,
                           const int* id, const InvaKernels* k) {
    const int n = st->n, q = st->q, qk = kp->q;
    if (qk < 0 || qk > q || !kp->finite) return 0;
    for (int c = 0; c < qk; c++)
        if (kp->id[c] != id[c] || !same_input(kp, c, off0, off1, diag, c)) return 0;

    // Which kept column each new one is (-1: new), found in kept order.
    int* source = (int*)inva_scratch_reserve(&source_storage, sizeof(int) * (size_t)n);
    int next = qk;
    for (int c = 0; c < n; c++) {
        if (c < qk) {
            source[c] = c;
            continue;
        }
        source[c] = -1;
        if (c < q) continue;  // an added row of group 0: its own entry is new
        for (int o = next; o < kp->n; o++)
            if (kp->id[o] == id[c]) {
                if (same_input(kp, o, off0, off1, diag, c)) {
                    source[c] = o;
                    next = o + 1;
                }
                break;
            }
    }

    // Kept columns row by row, then the new ones.
    const size_t cap = (size_t)kp->cap;
    for (int t = 0; t < qk; t++) {
        const float* from = kp->rows + t * cap;
        float* to = st->a + (size_t)t * n;
        memcpy(to, from, sizeof(float) * (size_t)qk);
        for (int c = qk; c < n; c++)
            if (source[c] >= 0) to[c] = from[source[c]];
    }
    float* column = (float*)inva_scratch_reserve(&column_storage, sizeof(float) * (size_t)(qk > 0 ? qk : 1));
    for (int c = 0; c < n; c++) {
        const int o = source[c];
        if (o >= 0) {
            st->group[c] = kp->group[o];
            st->group[(size_t)n + c] = kp->group[cap + o];
            st->d[c] = kp->group[2 * cap + o];
        } else {
            kept_column(kp, k, qk, off0[c], off1[c], diag[c], c < q ? 0 : 1, column, &st->group[c],
                        &st->group[(size_t)n + c], &st->d[c]);
            for (int t = 0; t < qk; t++) st->a[(size_t)t * n + c] = column[t];
        }
    }
    memcpy(st->neg, kp->neg, (size_t)qk);
    st->group_neg[0] = kp->group_neg[0];
    st->group_neg[1] = kp->group_neg[1];
    return 1;
}

// The state before step q kept, with the system's inputs.
static void keep_state(GroupsKept* kp, const GroupsState* st, const float* off0, const float* off1, const float* diag,
                       const int* id) {
    const int n = st->n, q = st->q;
    const size_t cap = (size_t)kp->cap;
    for (int t = 0; t < q; t++) memcpy(kp->rows + t * cap, st->a + (size_t)t * n, sizeof(float) * (size_t)n);
    memcpy(kp->group, st->group, sizeof(float) * (size_t)n);
    memcpy(kp->group + cap, st->group + n, sizeof(float) * (size_t)n);
    memcpy(kp->group + 2 * cap, st->d, sizeof(float) * (size_t)n);
    memcpy(kp->neg, st->neg, (size_t)q);
    kp->group_neg[0] = st->group_neg[0];
    kp->group_neg[1] = st->group_neg[1];
    memcpy(kp->id, id, sizeof(int) * (size_t)n);
    for (int c = 0; c < n; c++) {
        kp->input[3 * c] = off0[c];
        kp->input[3 * c + 1] = off1[c];
        kp->input[3 * c + 2] = diag[c];
    }
    kp->n = n;
    kp->q = q;
}

// Sets *from to the step it started from.
static int kept_in_place(GroupsKept* kp, float* a, int n, int q, const float* off0, const float* off1,
                         const float* diag, const int* id, const InvaKernels* k, int* from) {
    kept_reserve(kp, n);
    GroupsState st = state_reserve(a, n, q);
    int s0 = 0;
    if (state_from_kept(kp, &st, off0, off1, diag, id, k)) {
        s0 = kp->q;
    } else {
        state_start(&st, off0, off1, diag);
    }
    *from = s0;
    kp->q = -1;  // until the new state is kept
    StepRecord rec = {kp, 1};
    if (!two_groups_steps(&st, s0, q, &rec, nullptr, k)) return 0;
    kp->finite = rec.finite;  // the kept steps' were, or nothing was taken from them
    keep_state(kp, &st, off0, off1, diag, id);
    return two_groups_steps(&st, q, n, nullptr, nullptr, k) && k->all_finite(a, (long)n * n);
}

int inva_two_groups_kept(GroupsKept* kp, float* a, int n, int q, const float* off0, const float* off1,
                         const float* diag, const int* id) {
    if (n <= 0 || SimE_Debug) {
        inva_two_groups(a, n, q, off0, off1, diag);
        return 0;
    }
    int from = 0;
    if (kept_in_place(kp, a, n, q, off0, off1, diag, id, inva_kernels(), &from)) return from;
    kp->q = -1;
    two_groups_fill(a, n, q, off0, off1, diag);
    inva(a, n);
    return 0;
}

void groups_kept_clear(GroupsKept* kp) {
    free(kp->id);
    free(kp->input);
    free(kp->rows);
    free(kp->group);
    free(kp->neg);
    free(kp->pivot);
    free(kp->fac);
    free(kp->group_fac);
    memset(kp, 0, sizeof *kp);
    kp->q = -1;
}
