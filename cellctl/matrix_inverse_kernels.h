// The inner loops of the fast inversion and of the power product, one set
// per instruction set. matrix_inverse.cc picks a set once per library.
// Every kernel computes each product-and-difference (or product-and-sum) in
// double and stores it as a float, so all sets give the same bits.
#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H

// One step s of the pivot rows of a two-group system, the groups' zero
// signs positive (matrix_inverse_groups.cc says why), on columns
// [first, n) (first a multiple of 8). With x = in[g] (g = 0 for
// s < n_other, else 1):
//   row[j] = RN(x[j] / pivot) for j != s, row[s] = RN(1 / pivot);
// then, for each group h with active[h], its factor f = factor[h]:
//   out[h][j] = RN(in[h][j] - f row[j]) for j != s,
//   out[h][s] = RN(+0 - f row[s]);
// and d[j] = RN(d[j] - factor[j < n_other ? 0 : 1] row[j]) for j > s
// (when some group is active). RN: in double, then stored as float.
// out[h] may be in[h]. With first = 0, lower[0..3] receives the row's
// part up to the diagonal of the certified decision's back substitution
// (InvaKernels::back_substitute); lower is null otherwise.
struct PivotStep {
    float* row;
    const float* in[2];
    float* out[2];
    float* d;
    int n, n_other, s, first;
    float pivot;
    int active[2];
    double factor[2];
    const float* noise;
    double* lower;
};
enum { PIVOT_ROW_FINITE = 1, PIVOT_ROW_SIGNED = 2 };  // signed: >= 0 before s, > 0 at s, <= 0 after

struct InvaKernels {
    // The pivot row: row[j] = row[j] / pivot for j = 0 .. n-1 (each quotient
    // in double, stored as float), except row[s] = 1 / pivot (column s of
    // the working matrix holds 1 before the step); prow[j] = row[j] widened.
    void (*divide)(float* row, double* prow, float pivot, int s, int n);
    // One elimination step s on rows [m_begin, m_end) of a (row length
    // and stride n; the range never holds the pivot row): for every row m,
    // take the factor f = a[m][s], replace a[m][s] by the zero that row m
    // of the working matrix holds there (negative when neg[m]), update
    // a[m][j] = a[m][j] - f * prow[j] for j = 0 .. n-1, and carry the sign
    // of row m's zeros through the step (inva_take_factor). prow is the
    // pivot row already divided, widened to double; neg_s is the pivot
    // row's zero sign at this step. Returns 0 when some factor is not
    // finite.
    int (*eliminate)(float* a, int n, int s, int m_begin, int m_end, const double* prow, unsigned char* neg,
                     unsigned char neg_s);
    // a[j] = a[j] - f * b[j] for j = 0 .. n-1, in double, stored as float.
    void (*row_less)(float* a, const double* b, double f, int n);
    // 1 when none of the count floats is infinite or NaN.
    int (*all_finite)(const float* a, long count);
    // For rows [0, n) of w: p[r] = sum of w[r][c] * noise[c] in c order,
    // each step rounded to float, starting from 0.
    void (*power_rows)(const float* w, const float* noise, float* p, int n);
    // One step of two_groups_pivot_rows (matrix_inverse_groups.h) in one
    // pass over the columns; returns PIVOT_ROW_FINITE and PIVOT_ROW_SIGNED
    // as the row's columns written hold.
    int (*pivot_step)(const PivotStep* st);
    // The certified decision's back substitution (admission_certified.h,
    // 4): for s = n-1 down to 0,
    //   z[s] = sum_{j<=s} P_s[j] noise[j] + sum_{j>s} (-P_s[j]) z[j],
    // each product and sum in double, the terms in four running sums by
    // position (j mod 4 up to s, (j - s - 1) mod 4 after s; what is left
    // over of each part into the first), then (a0 + a1) + (a2 + a3).
    // pivot_step leaves the four sums of the first part in lower[4 s ..];
    // this adds the second. Returns 0 at the first z[s] that is not finite.
    // Row s of the pivot rows starts at pivot_rows + s * stride.
    int (*back_substitute)(const float* pivot_rows, long stride, const double* lower, int n, double* z);
};

// The scalar part of a row's elimination step, shared by every set (static:
// each file gets its own copy, compiled with its own flags). Before the
// step, row m of the reference's working matrix holds a zero of sign neg
// in column s; the zero stays negative after the step only when the
// product subtracted from it, factor times the pivot row's zero, is +0.
//
// The vector pass updates column s from the factor itself; inva_finish_row
// then stores the right value there. (Writing the zero first would make
// the vector loads of the row wait on a narrow store.)
static inline float inva_take_factor(const float* row, int s, unsigned char* neg_m, unsigned char neg_s, int* finite,
                                     float* zero) {
    const float f = row[s];
    *finite &= __builtin_isfinite(f);
    *zero = *neg_m ? -0.0f : 0.0f;
    *neg_m = *neg_m && (__builtin_signbit(f) ? 1 : 0) == neg_s;
    return f;
}

static inline void inva_finish_row(float* row, int s, float zero, double f, const double* prow) {
    row[s] = (float)((double)zero - f * prow[s]);
}

// The flags pivot_step returns, of columns [j, n) of a finished row, one
// column at a time.
static inline int pivot_row_flags(const float* row, int s, int j, int n) {
    int finite = 1, sign_ok = 1;
    for (; j < n; j++) {
        finite &= __builtin_isfinite(row[j]);
        sign_ok &= j < s ? !(row[j] < 0.0f) : j == s ? row[j] > 0.0f : !(row[j] > 0.0f);
    }
    return (finite ? PIVOT_ROW_FINITE : 0) | (sign_ok ? PIVOT_ROW_SIGNED : 0);
}

// Completes pivot_step's lower sums a[0..3], which hold the terms of the
// four-column blocks before column j: the blocks up to column s, then
// the columns left over into a[0].
static inline void pivot_row_lower(const float* row, const float* noise, int s, int j, double* a) {
    for (; j + 4 <= s + 1; j += 4) {
        a[0] += (double)row[j] * (double)noise[j];
        a[1] += (double)row[j + 1] * (double)noise[j + 1];
        a[2] += (double)row[j + 2] * (double)noise[j + 2];
        a[3] += (double)row[j + 3] * (double)noise[j + 3];
    }
    for (; j <= s; j++) a[0] += (double)row[j] * (double)noise[j];
}

extern const InvaKernels inva_kernels_portable;
#if defined(CELLSIM_INVA_HAVE_AVX2)
extern const InvaKernels inva_kernels_avx2;  // needs AVX2 and FMA
#endif

// The set in use (see inva_select_path).
const InvaKernels* inva_kernels(void);

#endif
