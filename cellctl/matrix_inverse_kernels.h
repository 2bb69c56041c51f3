// The inner loops of the fast inversion and of the power product, one set
// per instruction set. matrix_inverse.cc picks a set once per library.
// Every kernel computes each product-and-difference (or product-and-sum) in
// double and stores it as a float, so all sets give the same bits.
#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H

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

extern const InvaKernels inva_kernels_portable;
#if defined(CELLSIM_INVA_HAVE_AVX2)
extern const InvaKernels inva_kernels_avx2;  // needs AVX2 and FMA
#endif

// The set in use (see inva_select_path).
const InvaKernels* inva_kernels(void);

#endif
