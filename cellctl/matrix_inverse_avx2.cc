// AVX2 kernels of the inversion and the power product. Only this file is
// compiled with -mavx2 -mfma, and its code runs only on processors with
// both. Floats are widened to double, combined with a double FMA and
// narrowed: the product of two floats is exact in double, so the FMA
// rounds exactly where multiply-then-subtract rounds. (A float FMA would
// not: it skips the rounding to double.)
#include <immintrin.h>

#include "cellctl/matrix_inverse_kernels.h"

// The quotient of two floats rounded to double and then to float is the
// float quotient itself (a double holds more than twice a float's
// precision, so the second rounding cannot land elsewhere), so the division
// runs on eight floats at a time instead of four doubles.
static void divide_avx2(float* row, double* prow, float pivot, int s, int n) {
    const __m256 p = _mm256_set1_ps(pivot);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 q = _mm256_div_ps(_mm256_loadu_ps(row + j), p);
        _mm256_storeu_ps(row + j, q);
        _mm256_storeu_pd(prow + j, _mm256_cvtps_pd(_mm256_castps256_ps128(q)));
        _mm256_storeu_pd(prow + j + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(q, 1)));
    }
    for (; j < n; j++) {
        row[j] = (float)((double)row[j] / (double)pivot);
        prow[j] = row[j];
    }
    row[s] = (float)(1.0 / (double)pivot);
    prow[s] = row[s];
}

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
    if (j + 4 <= n) {
        const __m256d b0 = _mm256_loadu_pd(b + j);
        const __m256d x0 = _mm256_fnmadd_pd(vf0, b0, _mm256_cvtps_pd(_mm_loadu_ps(a0 + j)));
        const __m256d y0 = _mm256_fnmadd_pd(vf1, b0, _mm256_cvtps_pd(_mm_loadu_ps(a1 + j)));
        _mm_storeu_ps(a0 + j, _mm256_cvtpd_ps(x0));
        _mm_storeu_ps(a1 + j, _mm256_cvtpd_ps(y0));
        j += 4;
    }
    if (j < n) {
        update_row(a0 + j, b + j, f0, n - j);
        update_row(a1 + j, b + j, f1, n - j);
    }
}

static int eliminate_avx2(float* a, int n, int s, int m_begin, int m_end, const double* prow, unsigned char* neg,
                          unsigned char neg_s) {
    int finite = 1;
    int m = m_begin;
    for (; m + 2 <= m_end; m += 2) {
        float* r0 = a + (long)m * n;
        float* r1 = r0 + n;
        float z0, z1;
        const double f0 = inva_take_factor(r0, s, &neg[m], neg_s, &finite, &z0);
        const double f1 = inva_take_factor(r1, s, &neg[m + 1], neg_s, &finite, &z1);
        update_two_rows(r0, r1, prow, f0, f1, n);
        inva_finish_row(r0, s, z0, f0, prow);
        inva_finish_row(r1, s, z1, f1, prow);
    }
    if (m < m_end) {
        float* r0 = a + (long)m * n;
        float z0;
        const double f0 = inva_take_factor(r0, s, &neg[m], neg_s, &finite, &z0);
        update_row(r0, prow, f0, n);
        inva_finish_row(r0, s, z0, f0, prow);
    }
    return finite;
}

// Any float whose exponent bits are all ones.
static int all_finite_avx2(const float* a, long count) {
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i bad = _mm256_setzero_si256();
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i x = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(a + i)), exponent);
        bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(x, exponent));
    }
    int finite = _mm256_testz_si256(bad, bad);
    for (; i < count; i++) finite &= __builtin_isfinite(a[i]);
    return finite;
}

// One step of four running sums: acc = round_to_float(w * x + acc).
static inline __m256d power_step(__m256d acc, __m128 w, double x) {
    const __m256d t = _mm256_fmadd_pd(_mm256_cvtps_pd(w), _mm256_set1_pd(x), acc);
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(t));
}

// Four columns of rows w0 .. w3 from column c, transposed: register k
// holds column c + k of the four rows.
#define LOAD_COLUMNS(w0, w1, w2, w3, c, k0, k1, k2, k3) \
    __m128 k0 = _mm_loadu_ps((w0) + (c));               \
    __m128 k1 = _mm_loadu_ps((w1) + (c));               \
    __m128 k2 = _mm_loadu_ps((w2) + (c));               \
    __m128 k3 = _mm_loadu_ps((w3) + (c));               \
    _MM_TRANSPOSE4_PS(k0, k1, k2, k3)

// Eight rows at a time, as two groups of four running sums so that the
// latency of one group's step hides behind the other's; then four rows,
// then single rows. Each sum is still taken in column order.
static void power_rows_avx2(const float* w, const float* noise, float* p, int n) {
    int r = 0;
    for (; r + 8 <= n; r += 8) {
        const float* w0 = w + (long)r * n;
        const float* w4 = w0 + 4L * n;
        __m256d acc0 = _mm256_setzero_pd();
        __m256d acc1 = _mm256_setzero_pd();
        int c = 0;
        for (; c + 4 <= n; c += 4) {
            LOAD_COLUMNS(w0, w0 + n, w0 + 2 * n, w0 + 3 * n, c, a0, a1, a2, a3);
            LOAD_COLUMNS(w4, w4 + n, w4 + 2 * n, w4 + 3 * n, c, b0, b1, b2, b3);
            acc0 = power_step(acc0, a0, noise[c]);
            acc1 = power_step(acc1, b0, noise[c]);
            acc0 = power_step(acc0, a1, noise[c + 1]);
            acc1 = power_step(acc1, b1, noise[c + 1]);
            acc0 = power_step(acc0, a2, noise[c + 2]);
            acc1 = power_step(acc1, b2, noise[c + 2]);
            acc0 = power_step(acc0, a3, noise[c + 3]);
            acc1 = power_step(acc1, b3, noise[c + 3]);
        }
        for (; c < n; c++) {
            acc0 = power_step(acc0, _mm_set_ps(w0[3 * n + c], w0[2 * n + c], w0[n + c], w0[c]), noise[c]);
            acc1 = power_step(acc1, _mm_set_ps(w4[3 * n + c], w4[2 * n + c], w4[n + c], w4[c]), noise[c]);
        }
        _mm_storeu_ps(p + r, _mm256_cvtpd_ps(acc0));
        _mm_storeu_ps(p + r + 4, _mm256_cvtpd_ps(acc1));
    }
    for (; r + 4 <= n; r += 4) {
        const float* w0 = w + (long)r * n;
        __m256d acc = _mm256_setzero_pd();
        int c = 0;
        for (; c + 4 <= n; c += 4) {
            LOAD_COLUMNS(w0, w0 + n, w0 + 2 * n, w0 + 3 * n, c, a0, a1, a2, a3);
            acc = power_step(acc, a0, noise[c]);
            acc = power_step(acc, a1, noise[c + 1]);
            acc = power_step(acc, a2, noise[c + 2]);
            acc = power_step(acc, a3, noise[c + 3]);
        }
        for (; c < n; c++) acc = power_step(acc, _mm_set_ps(w0[3 * n + c], w0[2 * n + c], w0[n + c], w0[c]), noise[c]);
        _mm_storeu_ps(p + r, _mm256_cvtpd_ps(acc));
    }
    for (; r < n; r++) {
        float acc = 0.0f;
        for (int c = 0; c < n; c++) acc = (float)((double)w[(long)r * n + c] * (double)noise[c] + (double)acc);
        p[r] = acc;
    }
}

// ---- The certified decision's pivot rows and back substitution ----------

// x - f q for four columns, stored as floats.
static inline void step_four(float* x, __m256d f, __m256d q) {
    _mm_storeu_ps(x, _mm256_cvtpd_ps(_mm256_fnmadd_pd(f, q, _mm256_cvtps_pd(_mm_loadu_ps(x)))));
}

// The columns [0, n8) of a step, eight at a time: the row's quotients,
// the active groups and the diagonal stepped from them, and the row's
// flags (lane s, whose quotient is replaced afterwards, left out).
// Lanes <= s of the diagonal are stepped too where a block straddles s:
// those entries are never read again.
static inline __attribute__((always_inline)) int step_columns(const PivotStep* st, int n8, int both, int one) {
    const int s = st->s;
    const float* x = st->group[s < st->n_other ? 0 : 1];
    float* row = st->row;
    float* g0 = st->group[0];
    float* g1 = st->group[1];
    float* d = st->d;
    const __m256 pivot = _mm256_set1_ps(st->pivot);
    const __m256d f0 = _mm256_set1_pd(st->factor[0]);
    const __m256d f1 = _mm256_set1_pd(st->factor[1]);
    const __m256d n_other = _mm256_set1_pd((double)st->n_other);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sv = _mm256_set1_epi32(s);
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    const __m256 zero = _mm256_setzero_ps();
    __m256i bad_sign = _mm256_setzero_si256();
    __m256i not_finite = _mm256_setzero_si256();
    // With `one`, the group that is active.
    float* g_one = st->active[0] ? g0 : g1;
    const __m256d f_one = st->active[0] ? f0 : f1;
    for (int j = 0; j < n8; j += 8) {
        const __m256 q = _mm256_div_ps(_mm256_loadu_ps(x + j), pivot);
        _mm256_storeu_ps(row + j, q);
        const __m256d q0 = _mm256_cvtps_pd(_mm256_castps256_ps128(q));
        const __m256d q1 = _mm256_cvtps_pd(_mm256_extractf128_ps(q, 1));
        if (both) {
            step_four(g0 + j, f0, q0);
            step_four(g0 + j + 4, f0, q1);
            step_four(g1 + j, f1, q0);
            step_four(g1 + j + 4, f1, q1);
        } else if (one) {
            step_four(g_one + j, f_one, q0);
            step_four(g_one + j + 4, f_one, q1);
        }
        if ((both || one) && j + 8 > s + 1) {
            const __m256d c0 = _mm256_set_pd(j + 3, j + 2, j + 1, j);
            const __m256d c1 = _mm256_add_pd(c0, four);
            step_four(d + j, _mm256_blendv_pd(f1, f0, _mm256_cmp_pd(c0, n_other, _CMP_LT_OQ)), q0);
            step_four(d + j + 4, _mm256_blendv_pd(f1, f0, _mm256_cmp_pd(c1, n_other, _CMP_LT_OQ)), q1);
        }
        const __m256i col = _mm256_add_epi32(_mm256_set1_epi32(j), lane);
        const __m256i before = _mm256_cmpgt_epi32(sv, col);
        const __m256i after = _mm256_cmpgt_epi32(col, sv);
        const __m256i negative = _mm256_castps_si256(_mm256_cmp_ps(q, zero, _CMP_LT_OQ));
        const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(q, zero, _CMP_GT_OQ));
        bad_sign = _mm256_or_si256(
            bad_sign, _mm256_or_si256(_mm256_and_si256(before, negative), _mm256_and_si256(after, positive)));
        const __m256i e = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(q), exponent), exponent);
        not_finite = _mm256_or_si256(not_finite, _mm256_and_si256(e, _mm256_or_si256(before, after)));
    }
    return (_mm256_testz_si256(not_finite, not_finite) ? PIVOT_ROW_FINITE : 0) |
           (_mm256_testz_si256(bad_sign, bad_sign) ? PIVOT_ROW_SIGNED : 0);
}

static int pivot_step_avx2(const PivotStep* st) {
    const int n = st->n, s = st->s;
    const int n8 = n & ~7;
    const int both = st->active[0] && st->active[1];
    const int one = st->active[0] != st->active[1];
    const int vector_flags = both  ? step_columns(st, n8, 1, 0)
                             : one ? step_columns(st, n8, 0, 1)
                                   : step_columns(st, n8, 0, 0);
    // The last columns one at a time, then column s.
    const float* x = st->group[s < st->n_other ? 0 : 1];
    float* row = st->row;
    const double pivot = st->pivot;
    for (int j = n8; j < n; j++) row[j] = (float)((double)x[j] / pivot);
    row[s] = (float)(1.0 / pivot);
    for (int h = 0; h < 2; h++) {
        if (!st->active[h]) continue;
        float* g = st->group[h];
        const double f = st->factor[h];
        for (int j = n8; j < n; j++) g[j] = (float)((double)g[j] - f * (double)row[j]);
        g[s] = (float)(0.0 - f * (double)row[s]);
    }
    if (st->active[0] || st->active[1])
        for (int j = n8 > s + 1 ? n8 : s + 1; j < n; j++)
            st->d[j] = (float)((double)st->d[j] - st->factor[j < st->n_other ? 0 : 1] * (double)row[j]);
    // Column s and the tail one at a time.
    int finite = __builtin_isfinite(row[s]), sign_ok = row[s] > 0.0f;
    for (int j = n8; j < n; j++) {
        if (j == s) continue;
        finite &= __builtin_isfinite(row[j]);
        sign_ok &= j < s ? !(row[j] < 0.0f) : !(row[j] > 0.0f);
    }
    return vector_flags & ((finite ? PIVOT_ROW_FINITE : 0) | (sign_ok ? PIVOT_ROW_SIGNED : 0));
}

// Four running sums in one register; what is left over of each part goes
// into the first sum (lane 0).
static int back_substitute_avx2(const float* pivot_rows, const float* noise, int n, double* z) {
    for (int s = n - 1; s >= 0; s--) {
        const float* row = pivot_rows + (long)s * n;
        __m256d acc = _mm256_setzero_pd();
        int j = 0;
        for (; j + 4 <= s + 1; j += 4)
            acc = _mm256_add_pd(
                acc, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(row + j)), _mm256_cvtps_pd(_mm_loadu_ps(noise + j))));
        double a[4];
        _mm256_storeu_pd(a, acc);
        for (; j <= s; j++) a[0] += (double)row[j] * (double)noise[j];
        acc = _mm256_loadu_pd(a);
        for (; j + 4 <= n; j += 4)
            acc = _mm256_sub_pd(acc, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(row + j)), _mm256_loadu_pd(z + j)));
        _mm256_storeu_pd(a, acc);
        for (; j < n; j++) a[0] += -(double)row[j] * z[j];
        z[s] = (a[0] + a[1]) + (a[2] + a[3]);
        if (!__builtin_isfinite(z[s])) return 0;
    }
    return 1;
}

const InvaKernels inva_kernels_avx2 = {divide_avx2,     eliminate_avx2,  update_row,          all_finite_avx2,
                                       power_rows_avx2, pivot_step_avx2, back_substitute_avx2};
