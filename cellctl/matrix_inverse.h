// In-place inversion of the admission tests' single-precision matrices.
//
// Build: cellctl/matrix_inverse.cmake defines the static library
// `cellsim_inva` (matrix_inverse*.cc and power_product.cc, the AVX2 file
// alone compiled with -mavx2 -mfma) and lists those files in
// CELLSIM_INVA_SOURCES. The cell controller's library includes that file,
// removes CELLSIM_INVA_SOURCES from its own cellctl/*.cc glob and links
// cellsim_inva, so these objects are built once and with their own flags.
//
// Arithmetic (fixed to the bit): Gauss-Jordan elimination without pivoting;
// every stored value is a float; each quotient and each product-and-
// difference is computed in double and rounded to float when stored.
//
// Cost: n^3 multiply-subtract steps on the fast path (the reference does
// 2 n^3). The AVX2 kernel is bound by the float/double conversions around
// each double FMA, about 1 ms at n = 200 against 10.7 ms for the reference.
#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_H

// Replaces the n x n matrix a (row stride n) by its inverse. n = 0 leaves a
// untouched. A zero pivot is not detected: infinities and NaNs follow IEEE
// rules into the result. Results are exactly those of inva_reference; the
// fast path is taken when the trace points cannot print and every pivot and
// intermediate value stays finite and every pivot nonzero, else the
// reference path runs. Working storage is per library, grown to the
// largest n seen and never released; nothing is allocated per call once
// it has grown. Not reentrant (simulation thread only).
void inva(float* a, int n);

// inva without its trace points, also under the debugger: the same bits.
// The decision routes invert through it, so that a traced run decides as
// an untraced one; the trace points print from the traced exact arithmetic.
void inva_untraced(float* a, int n);

// The straight transcription of the algorithm, with its trace points
// "inva" and "inv" and a separate working matrix. The oracle for inva.
void inva_reference(float* a, int n);

// Which implementation of the vector kernels inva and power_product use.
// Auto picks AVX2 with FMA when the processor has both, else the portable
// code. Forcing exists for tests and benchmarks.
enum InvaPath { INVA_PATH_AUTO = 0, INVA_PATH_PORTABLE = 1, INVA_PATH_AVX2 = 2 };

// Selects a path; returns 1, or 0 (selection unchanged) when the processor
// cannot run it.
int inva_select_path(int path);
// The path in use now (INVA_PATH_PORTABLE or INVA_PATH_AVX2).
int inva_current_path(void);

// How many calls of inva ran the reference path (traced, or outside the
// fast path's exact range) since the library was loaded.
long inva_reference_runs(void);

#endif
