// The inner loops of the fast inversion and of the power product, one set
// per instruction set. matrix_inverse.cc picks a set once per library.
// Every kernel computes each product-and-difference (or product-and-sum) in
// double and stores it as a float, so all sets give the same bits.
#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_KERNELS_H

struct InvaKernels {
    // One elimination step: for every row m != s of the n x n matrix a,
    // a[m][j] = a[m][j] - factor[m] * prow[j] for j = 0 .. n-1. prow is the
    // pivot row already divided, widened to double.
    void (*eliminate)(float* a, int n, int s, const double* prow, const float* factor);
    // For rows [0, n) of w: p[r] = sum of w[r][c] * noise[c] in c order,
    // each step rounded to float, starting from 0.
    void (*power_rows)(const float* w, const float* noise, float* p, int n);
};

extern const InvaKernels inva_kernels_portable;
#if defined(CELLSIM_INVA_HAVE_AVX2)
extern const InvaKernels inva_kernels_avx2;  // needs AVX2 and FMA
#endif

// The set in use (see inva_select_path).
const InvaKernels* inva_kernels(void);

#endif
