// AVX2 kernels of the inversion and the power product. Only this file is
// compiled with -mavx2 -mfma, and its code runs only on processors with
// both. Floats are widened to double, combined with a double FMA and
// narrowed: the product of two floats is exact in double, so the FMA
// rounds exactly where multiply-then-subtract rounds. (A float FMA would
// not: it skips the rounding to double.)
#include <immintrin.h>

#include "cellctl/matrix_inverse_kernels.h"

// a[j] -= f * b[j] for one row, j in [0, n).
static inline void update_row(float* a, const double* b, double f, int n) {
    const __m256d vf = _mm256_set1_pd(f);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(a + j));
        __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(a + j + 4));
        x0 = _mm256_fnmadd_pd(vf, _mm256_loadu_pd(b + j), x0);
        x1 = _mm256_fnmadd_pd(vf, _mm256_loadu_pd(b + j + 4), x1);
        _mm_storeu_ps(a + j, _mm256_cvtpd_ps(x0));
        _mm_storeu_ps(a + j + 4, _mm256_cvtpd_ps(x1));
    }
    for (; j + 4 <= n; j += 4) {
        __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(a + j));
        x = _mm256_fnmadd_pd(vf, _mm256_loadu_pd(b + j), x);
        _mm_storeu_ps(a + j, _mm256_cvtpd_ps(x));
    }
    for (; j < n; j++) a[j] = (float)((double)a[j] - f * b[j]);
}

// Two rows at once share the loads of the pivot row.
static inline void update_two_rows(float* a0, float* a1, const double* b, double f0, double f1, int n) {
    const __m256d vf0 = _mm256_set1_pd(f0);
    const __m256d vf1 = _mm256_set1_pd(f1);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256d b0 = _mm256_loadu_pd(b + j);
        const __m256d b1 = _mm256_loadu_pd(b + j + 4);
        __m256d x0 = _mm256_cvtps_pd(_mm_loadu_ps(a0 + j));
        __m256d x1 = _mm256_cvtps_pd(_mm_loadu_ps(a0 + j + 4));
        __m256d y0 = _mm256_cvtps_pd(_mm_loadu_ps(a1 + j));
        __m256d y1 = _mm256_cvtps_pd(_mm_loadu_ps(a1 + j + 4));
        x0 = _mm256_fnmadd_pd(vf0, b0, x0);
        x1 = _mm256_fnmadd_pd(vf0, b1, x1);
        y0 = _mm256_fnmadd_pd(vf1, b0, y0);
        y1 = _mm256_fnmadd_pd(vf1, b1, y1);
        _mm_storeu_ps(a0 + j, _mm256_cvtpd_ps(x0));
        _mm_storeu_ps(a0 + j + 4, _mm256_cvtpd_ps(x1));
        _mm_storeu_ps(a1 + j, _mm256_cvtpd_ps(y0));
        _mm_storeu_ps(a1 + j + 4, _mm256_cvtpd_ps(y1));
    }
    if (j < n) {
        update_row(a0 + j, b + j, f0, n - j);
        update_row(a1 + j, b + j, f1, n - j);
    }
}

static void eliminate_avx2(float* a, int n, int s, const double* prow, const float* factor) {
    int m = 0;
    while (m < n) {
        if (m == s) {
            m++;
            continue;
        }
        int m2 = m + 1 == s ? m + 2 : m + 1;
        if (m2 < n) {
            update_two_rows(a + (long)m * n, a + (long)m2 * n, prow, factor[m], factor[m2], n);
            m = m2 + 1;
        } else {
            update_row(a + (long)m * n, prow, factor[m], n);
            m = m2;
        }
    }
}

// One step of four running sums: acc = round_to_float(w * x + acc).
static inline __m256d power_step(__m256d acc, __m128 w, double x) {
    const __m256d t = _mm256_fmadd_pd(_mm256_cvtps_pd(w), _mm256_set1_pd(x), acc);
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(t));
}

// Rows r .. r+3: four columns at a time are loaded from each row and
// transposed, so each register holds one column of the four rows.
static void power_rows_avx2(const float* w, const float* noise, float* p, int n) {
    int r = 0;
    for (; r + 4 <= n; r += 4) {
        const float* w0 = w + (long)r * n;
        const float* w1 = w0 + n;
        const float* w2 = w1 + n;
        const float* w3 = w2 + n;
        __m256d acc = _mm256_setzero_pd();
        int c = 0;
        for (; c + 4 <= n; c += 4) {
            __m128 c0 = _mm_loadu_ps(w0 + c);
            __m128 c1 = _mm_loadu_ps(w1 + c);
            __m128 c2 = _mm_loadu_ps(w2 + c);
            __m128 c3 = _mm_loadu_ps(w3 + c);
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
            acc = power_step(acc, c0, noise[c]);
            acc = power_step(acc, c1, noise[c + 1]);
            acc = power_step(acc, c2, noise[c + 2]);
            acc = power_step(acc, c3, noise[c + 3]);
        }
        for (; c < n; c++) acc = power_step(acc, _mm_set_ps(w3[c], w2[c], w1[c], w0[c]), noise[c]);
        _mm_storeu_ps(p + r, _mm256_cvtpd_ps(acc));
    }
    for (; r < n; r++) {
        float acc = 0.0f;
        for (int c = 0; c < n; c++) acc = (float)((double)w[(long)r * n + c] * (double)noise[c] + (double)acc);
        p[r] = acc;
    }
}

const InvaKernels inva_kernels_avx2 = {eliminate_avx2, power_rows_avx2};
