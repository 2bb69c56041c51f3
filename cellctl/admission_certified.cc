// The certified admission decision (why it is right: admission_certified.h).
#include "cellctl/admission_certified.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"

namespace {

InvaScratch pivot_storage;  // the pivot rows, n x n floats
InvaScratch lower_storage;  // the back substitution's first sums, 4 n doubles
InvaScratch bound_storage;  // z~, lo, hi: 3 n doubles

const double float_rounding = 0x1p-24 + 0x1p-52;  // u: one rounding to double, then to float
const double float_underflow = 0x1p-150;          // eta
const double double_rounding = 0x1p-53;
const double bound_slack = 0x1p-40;  // the roundings of the bound's own arithmetic

// fmin for numbers, inline (every value here is a positive number).
inline double smaller(double a, double b) { return b < a ? b : a; }

// 1, with 3's sign pattern read as the rows are made: row s of the pivot
// rows at rows + s * stride, and the back substitution's first sums.
struct PivotRows {
    const float* rows;
    long stride;
    const double* lower;
    int signed_rows;
};

int fresh_pivot_rows(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                     const float* noise, PivotRows* p) {
    float* rows = (float*)inva_scratch_reserve(&pivot_storage, sizeof(float) * (size_t)n * (size_t)n);
    double* lower = (double*)inva_scratch_reserve(&lower_storage, sizeof(double) * 4 * (size_t)n);
    *p = PivotRows{rows, n, lower, 0};
    return two_groups_pivot_rows(rows, n, n_other, off_other, off_class0, diag, noise, lower, &p->signed_rows);
}

// ---- A cell's kept elimination --------------------------------------------
//
// The pivot rows, the group vectors before every eighth step (their
// columns up to that step), each step's pivot and factors, and the system
// they were made from, with a fixed row stride. Column j's values through
// the steps depend only on its own entries and on the steps' pivots and
// factors, and step s's pivot and factors only on columns 0 .. s
// (matrix_inverse_groups.h). So where the first k calls of the next
// system are those kept (the same group, the same bits of every entry and
// of the noise), steps 0 .. k-1 have the same pivots and factors, and rows
// and group vectors keep their values in columns < k. With c0 = k rounded
// down to a multiple of 8, the group vectors before step c0 are taken
// from what was kept in columns < c0, the columns from c0 are stepped
// through steps 0 .. c0-1, and steps c0 .. n-1 are made as new. (The
// groups active at step k-1 must also be those kept; before it they follow
// from the groups of calls 1 .. k-1.) The result is the same bits as a
// fresh elimination; state is dropped whenever the rows fail.
struct KeptElimination {
    int n, n_other, stride;     // n = 0: nothing kept
    float* inputs;              // off_other, off_class0, diag, noise (stride each)
    float* rows;                // stride x stride
    float* groups;              // the two vectors being stepped (2 stride)
    float* checkpoints;         // groups before step 8 m, m = 1 .. stride / 8 (2 stride each)
    float* d;                   // the diagonal being stepped
    float* pivots;              // each step's pivot
    double* factors;            // each step's two factors
    double* lower;              // the back substitution's first sums, 4 a row
    unsigned char* row_signed;  // each row wholly signed as 3 asks
    void* block;
};

KeptElimination* kept_cells;  // indexed by cell
int kept_cell_count;

KeptElimination* kept_for(int cell) {
    if (cell >= kept_cell_count) {
        int count = kept_cell_count > 0 ? kept_cell_count : 64;
        while (count <= cell) count *= 2;
        KeptElimination* grown = (KeptElimination*)realloc(kept_cells, sizeof(KeptElimination) * (size_t)count);
        if (!grown) {
            fprintf(stderr, "certified decision: out of memory for %d cells\n", count);
            abort();
        }
        memset(grown + kept_cell_count, 0, sizeof(KeptElimination) * (size_t)(count - kept_cell_count));
        kept_cells = grown;
        kept_cell_count = count;
    }
    return &kept_cells[cell];
}

// Room for n calls; what was kept is dropped when it grows.
void kept_reserve(KeptElimination* e, int n) {
    if (n <= e->stride) return;
    int stride = e->stride + e->stride / 4;
    if (stride < n) stride = n;
    stride = (stride + 7) & ~7;
    const size_t c = (size_t)stride;
    const size_t doubles = 2 * c + 4 * c;
    const size_t floats = 4 * c + c * c + 2 * c + (c / 8) * 2 * c + c + c;
    const size_t bytes = ((sizeof(double) * doubles + sizeof(float) * floats + c) + 31) & ~(size_t)31;
    void* block = aligned_alloc(32, bytes);
    if (!block) {
        fprintf(stderr, "certified decision: out of memory for %zu bytes of kept elimination\n", bytes);
        abort();
    }
    free(e->block);
    e->block = block;
    e->factors = (double*)block;
    e->lower = e->factors + 2 * c;
    e->inputs = (float*)(e->lower + 4 * c);
    e->rows = e->inputs + 4 * c;
    e->groups = e->rows + c * c;
    e->checkpoints = e->groups + 2 * c;
    e->d = e->checkpoints + (c / 8) * 2 * c;
    e->pivots = e->d + c;
    e->row_signed = (unsigned char*)(e->pivots + c);
    e->stride = stride;
    e->n = 0;
}

inline int same_bits(float a, float b) {
    uint32_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}

// How many first calls, with their steps, the system shares with what e
// keeps.
int kept_prefix(const KeptElimination* e, int n, int n_other, const float* const* in) {
    const int n_kept = e->n, q_kept = e->n_other;
    if (n_kept == 0 || (q_kept < n_kept) != (n_other < n)) return 0;
    const size_t c = (size_t)e->stride;
    const int most = n < n_kept ? n : n_kept;
    int k = 0;
    while (k < most && (k < n_other) == (k < q_kept) && same_bits(in[0][k], e->inputs[k]) &&
           same_bits(in[1][k], e->inputs[c + k]) && same_bits(in[2][k], e->inputs[2 * c + k]) &&
           same_bits(in[3][k], e->inputs[3 * c + k]))
        k++;
    if (k > 0) {
        const int s = k - 1;
        const int kept0 = s + 1 < q_kept, kept1 = s + 1 < n_kept && q_kept < n_kept;
        const int now0 = s + 1 < n_other, now1 = s + 1 < n && n_other < n;
        if (kept0 != now0 || kept1 != now1) k--;
    }
    return k;
}

// Four lanes at a time (the compiler's vectors): whether some x[j],
// j < count, compares with 0 as `beyond` says.
typedef float float4 __attribute__((vector_size(16)));
typedef int int4 __attribute__((vector_size(16)));

template <class Beyond>
int any_beyond_zero(const float* x, int count, Beyond beyond) {
    const float4 zero = {0, 0, 0, 0};
    int4 found = {0, 0, 0, 0};
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        float4 v;
        memcpy(&v, x + j, sizeof v);
        found |= beyond(v, zero);
    }
    int any = found[0] | found[1] | found[2] | found[3];
    for (; j < count; j++) any |= beyond(x[j], 0.0f);
    return any != 0;
}

// 3's signs of row s in its kept columns [0, c0) (finite: they were made
// so). Asked only of a row that was not signed as a whole before: one
// that was is signed in every part kept.
int kept_columns_signed(const float* row, int s, int c0) {
    const int left = s < c0 ? s : c0;
    if (any_beyond_zero(row, left, [](auto v, auto zero) { return v < zero; })) return 0;
    if (s < c0 && !(row[s] > 0.0f)) return 0;
    return !(s + 1 < c0 && any_beyond_zero(row + s + 1, c0 - s - 1, [](auto v, auto zero) { return v > zero; }));
}

int kept_pivot_rows(int cell, int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                    const float* noise, PivotRows* p) {
    KeptElimination* e = kept_for(cell);
    const float* in[4] = {off_other, off_class0, diag, noise};
    int k = kept_prefix(e, n, n_other, in);
    if (n > e->stride) {
        kept_reserve(e, n);
        k = 0;
    }
    const size_t c = (size_t)e->stride;
    e->n = 0;
    for (int a = 0; a < 4; a++) memcpy(e->inputs + a * c, in[a], sizeof(float) * (size_t)n);
    const int c0 = k & ~7;
    float* groups = e->groups;
    if (c0 > 0) {
        const float* kept = e->checkpoints + (size_t)(c0 / 8 - 1) * 2 * c;
        memcpy(groups, kept, sizeof(float) * (size_t)c0);
        memcpy(groups + c, kept + c, sizeof(float) * (size_t)c0);
    }
    const size_t tail = sizeof(float) * (size_t)(n - c0);
    memcpy(groups + c0, off_other + c0, tail);
    memcpy(groups + c + c0, off_class0 + c0, tail);
    memcpy(e->d + c0, diag + c0, tail);
    const InvaKernels* kernels = inva_kernels();
    PivotStep step;
    step.d = e->d;
    step.n = n;
    step.n_other = n_other;
    step.noise = noise;
    for (int h = 0; h < 2; h++) step.in[h] = step.out[h] = groups + h * c;
    int signed_rows = 1;
    for (int s = 0; s < n; s++) {
        step.row = e->rows + (size_t)s * c;
        step.s = s;
        step.active[0] = s + 1 < n_other;
        step.active[1] = s + 1 < n && n_other < n;
        if (s < c0) {
            // A kept step on the columns from c0.
            step.first = c0;
            step.pivot = e->pivots[s];
            step.factor[0] = e->factors[2 * s];
            step.factor[1] = e->factors[2 * s + 1];
            step.lower = nullptr;
        } else {
            step.first = 0;
            step.pivot = e->d[s];
            if (!isfinite(step.pivot) || step.pivot == 0.0f) return 0;
            for (int h = 0; h < 2; h++) {
                step.factor[h] = step.active[h] ? step.in[h][s] : 0.0;
                if (!isfinite(step.factor[h])) return 0;
                e->factors[2 * s + h] = step.factor[h];
            }
            e->pivots[s] = step.pivot;
            step.lower = e->lower + 4 * (size_t)s;
        }
        const int flags = kernels->pivot_step(&step);
        if (!(flags & PIVOT_ROW_FINITE)) return 0;
        int row_signed = (flags & PIVOT_ROW_SIGNED) != 0;
        if (s < c0 && row_signed && !e->row_signed[s]) row_signed = kept_columns_signed(step.row, s, c0);
        e->row_signed[s] = (unsigned char)row_signed;
        signed_rows &= row_signed;
        // (After the last step no group is stepped: kept_prefix never
        // resumes there with steps to make.)
        if (s >= c0 && (s + 1) % 8 == 0 && s + 1 < n) {
            float* kept = e->checkpoints + (size_t)((s + 1) / 8 - 1) * 2 * c;
            memcpy(kept, groups, sizeof(float) * (size_t)(s + 1));
            memcpy(kept + c, groups + c, sizeof(float) * (size_t)(s + 1));
        }
    }
    e->n = n;
    e->n_other = n_other;
    *p = PivotRows{e->rows, (long)c, e->lower, signed_rows};
    return 1;
}

// Everything but the decision (cell < 0: nothing kept); z, lo and hi
// point into bound_storage.
CertifiedBasis certify(int cell, int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                       const float* noise, double** z_out, double** lo_out, double** hi_out) {
    // Grown here, so that a size once decided allocates nothing again.
    double* z = (double*)inva_scratch_reserve(&bound_storage, sizeof(double) * 3 * (size_t)n);
    PivotRows p;
    const int made = cell < 0 ? fresh_pivot_rows(n, n_other, off_other, off_class0, diag, noise, &p)
                              : kept_pivot_rows(cell, n, n_other, off_other, off_class0, diag, noise, &p);
    if (!made) return CERTIFIED_NO_PIVOT_ROWS;
    const float* pivot_rows = p.rows;
    const int signed_rows = p.signed_rows;

    // 2: the last row of the inverse is its pivot row.
    const float last = power_row_reference(pivot_rows + (size_t)(n - 1) * p.stride, noise, n);
    if (!admission_accepts(&last, 1)) return CERTIFIED_LAST_ROW_FAILS;

    double noise_sum = 0, y_min = INFINITY;
    for (int c = 0; c < n; c++) {
        if (!(noise[c] > 0.0f) || !isfinite(noise[c])) return CERTIFIED_NOT_SIGNED;
        noise_sum += noise[c];
        y_min = smaller(y_min, noise[c]);
    }
    if (!signed_rows) return CERTIFIED_NOT_SIGNED;

    double* lo = z + n;
    double* hi = lo + n;
    if (!inva_kernels()->back_substitute(pivot_rows, p.stride, p.lower, n, z)) return CERTIFIED_NO_BOUND;

    // 4: the relative error of z~.
    const double steps = (double)(n + 2) * double_rounding;  // n + 1 roundings per term, and one to spare
    if (steps * n > 0.01) return CERTIFIED_NO_BOUND;
    const double gamma = steps / (1 - steps);
    const double eps = n * gamma * (1 + n * gamma);  // >= exp(n gamma) - 1 >= (1 + gamma)^n - 1

    double z_sum = 0;
    for (int r = 0; r < n; r++) {
        z_sum += z[r];
        y_min = smaller(y_min, z[r] * (1 - eps));
    }
    const double y = 2 * (noise_sum + z_sum);  // >= sum b + sum z, the roundings of both sums included

    // 5: each row's bounds, and no overflow.
    const double limit = 0x1p100 * smaller(1.0, y_min);
    for (int r = 0; r < n; r++) {
        const int k = n - 1 - r;
        const double nu = (double)(n + k) * float_rounding;
        if (nu > 0.01) return CERTIFIED_NO_BOUND;
        const double underflow = ((double)k * y + n) * float_underflow;
        lo[r] = ((1 - nu) * (z[r] * (1 - eps)) - underflow) * (1 - bound_slack);
        hi[r] = ((1 + nu + nu * nu) * (z[r] * (1 + 2 * eps) + underflow)) * (1 + bound_slack);
        if (!(hi[r] <= limit)) return CERTIFIED_NO_BOUND;
    }
    *z_out = z;
    *lo_out = lo;
    *hi_out = hi;
    return CERTIFIED_BOUNDED;
}

}  // namespace

namespace {

CertifiedBasis bounds_of(int cell, int n, int n_other, const float* off_other, const float* off_class0,
                         const float* diag, const float* noise, double* z_out, double* lo_out, double* hi_out) {
    if (n <= 0) return CERTIFIED_BOUNDED;
    double *z, *lo, *hi;
    const CertifiedBasis basis = certify(cell, n, n_other, off_other, off_class0, diag, noise, &z, &lo, &hi);
    if (basis == CERTIFIED_BOUNDED)
        for (int r = 0; r < n; r++) {
            if (z_out) z_out[r] = z[r];
            if (lo_out) lo_out[r] = lo[r];
            if (hi_out) hi_out[r] = hi[r];
        }
    return basis;
}

int decision_of(int cell, int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                const float* noise) {
    if (n <= 0) return 1;
    double *z, *lo, *hi;
    const CertifiedBasis basis = certify(cell, n, n_other, off_other, off_class0, diag, noise, &z, &lo, &hi);
    if (basis == CERTIFIED_LAST_ROW_FAILS) return 0;
    if (basis != CERTIFIED_BOUNDED) return ADMISSION_UNSURE;
    int all_below = 1;
    for (int r = 0; r < n; r++) {
        if (lo[r] > ADMIT_POWER_MAX) return 0;
        all_below &= hi[r] <= ADMIT_POWER_MAX;
    }
    return all_below ? 1 : ADMISSION_UNSURE;
}

}  // namespace

CertifiedBasis admission_certified_bounds(int n, int n_other, const float* off_other, const float* off_class0,
                                          const float* diag, const float* noise, double* z, double* lo, double* hi) {
    return bounds_of(-1, n, n_other, off_other, off_class0, diag, noise, z, lo, hi);
}

CertifiedBasis admission_certified_bounds_kept(int cell, int n, int n_other, const float* off_other,
                                               const float* off_class0, const float* diag, const float* noise,
                                               double* z, double* lo, double* hi) {
    return bounds_of(cell, n, n_other, off_other, off_class0, diag, noise, z, lo, hi);
}

int admission_certified(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                        const float* noise) {
    return decision_of(-1, n, n_other, off_other, off_class0, diag, noise);
}

int admission_certified_kept(int cell, int n, int n_other, const float* off_other, const float* off_class0,
                             const float* diag, const float* noise) {
    return decision_of(cell, n, n_other, off_other, off_class0, diag, noise);
}
