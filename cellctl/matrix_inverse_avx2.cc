// AVX2 kernels of the inversion and the power product. Only this file is
// compiled with -mavx2 -mfma, and its code runs only on processors with
// both. Floats are widened to double, combined with a double FMA and
// narrowed: the product of two floats is exact in double, so the FMA
// rounds exactly where multiply-then-subtract rounds. (A float FMA would
// not: it skips the rounding to double.)
#include <immintrin.h>
#include <stdint.h>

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
//
// A step's columns in blocks of eight: those before the block holding
// column s, then the others, where the block of s and the last, partial
// one (its lanes past n masked off) are told lane by lane. The flags are
// kept as running maxima of the quotients' bits: before s a float is
// negative (not -0) exactly when its bits exceed 0x80000000 unsigned,
// after s positive exactly when they exceed 0 signed, and infinite or NaN
// exactly when its bits less the sign reach 0x7f800000. (A NaN may also
// read as a wrong sign: finiteness is read first.)

namespace {

// What the blocks of one step share.
struct StepBlocks {
    const PivotStep* st;
    const float* x;
    __m256 pivot;
    __m256d f0, f1;
    const float* only_in;  // with one group active: that group and its factor
    float* only_out;
    __m256d f_only;
    __m256i negative, positive, magnitude;  // the running maxima
};

// Eight or four floats: every lane, or (Partial) those of mask m.
template <bool Partial>
inline __m256 load8(const float* p, __m256i m) {
    return Partial ? _mm256_maskload_ps(p, m) : _mm256_loadu_ps(p);
}
template <bool Partial>
inline void store8(float* p, __m256i m, __m256 v) {
    if (Partial) _mm256_maskstore_ps(p, m, v);
    else _mm256_storeu_ps(p, v);
}
template <bool Partial>
inline __m128 load4(const float* p, __m128i m) {
    return Partial ? _mm_maskload_ps(p, m) : _mm_loadu_ps(p);
}
template <bool Partial>
inline void store4(float* p, __m128i m, __m128 v) {
    if (Partial) _mm_maskstore_ps(p, m, v);
    else _mm_storeu_ps(p, v);
}

// out = x - f q for four columns, stored as floats.
template <bool Partial>
inline void step_four(float* out, const float* x, __m256d f, __m256d q, __m128i m) {
    store4<Partial>(out, m, _mm256_cvtpd_ps(_mm256_fnmadd_pd(f, q, _mm256_cvtps_pd(load4<Partial>(x, m)))));
}

// Block j's quotients, stored in the row, and the active groups stepped.
template <int Groups, bool Partial>
inline __attribute__((always_inline)) __m256 block_row(StepBlocks* b, int j, __m256i m, __m256d* q0, __m256d* q1) {
    const __m256 q = _mm256_div_ps(load8<Partial>(b->x + j, m), b->pivot);
    store8<Partial>(b->st->row + j, m, q);
    *q0 = _mm256_cvtps_pd(_mm256_castps256_ps128(q));
    *q1 = _mm256_cvtps_pd(_mm256_extractf128_ps(q, 1));
    const __m128i m0 = _mm256_castsi256_si128(m), m1 = _mm256_extracti128_si256(m, 1);
    if (Groups == 2) {
        const float* in0 = b->st->in[0];
        const float* in1 = b->st->in[1];
        float* out0 = b->st->out[0];
        float* out1 = b->st->out[1];
        step_four<Partial>(out0 + j, in0 + j, b->f0, *q0, m0);
        step_four<Partial>(out0 + j + 4, in0 + j + 4, b->f0, *q1, m1);
        step_four<Partial>(out1 + j, in1 + j, b->f1, *q0, m0);
        step_four<Partial>(out1 + j + 4, in1 + j + 4, b->f1, *q1, m1);
    } else if (Groups == 1) {
        step_four<Partial>(b->only_out + j, b->only_in + j, b->f_only, *q0, m0);
        step_four<Partial>(b->only_out + j + 4, b->only_in + j + 4, b->f_only, *q1, m1);
    }
    return q;
}

// Block j of the diagonal, each column with its group's factor.
template <bool Partial>
inline __attribute__((always_inline)) void block_diagonal(StepBlocks* b, int j, __m256d q0, __m256d q1, __m256i m) {
    const int n_other = b->st->n_other;
    float* d = b->st->d;
    __m256d fa = b->f1, fb = b->f1;
    if (j + 8 <= n_other) {
        fa = fb = b->f0;
    } else if (j < n_other) {
        const __m256d k = _mm256_set1_pd((double)(n_other - j));
        fa = _mm256_blendv_pd(b->f1, b->f0, _mm256_cmp_pd(_mm256_setr_pd(0, 1, 2, 3), k, _CMP_LT_OQ));
        fb = _mm256_blendv_pd(b->f1, b->f0, _mm256_cmp_pd(_mm256_setr_pd(4, 5, 6, 7), k, _CMP_LT_OQ));
    }
    step_four<Partial>(d + j, d + j, fa, q0, _mm256_castsi256_si128(m));
    step_four<Partial>(d + j + 4, d + j + 4, fb, q1, _mm256_extracti128_si256(m, 1));
}

inline __m256i magnitude_bits(__m256 q) {
    return _mm256_and_si256(_mm256_castps_si256(q), _mm256_set1_epi32(0x7fffffff));
}

// A block told lane by lane (col: its columns): lane s, whose quotient
// the caller replaces, on neither side. Its diagonal entries up to s are
// stepped too, never to be read again.
template <int Groups, bool Partial>
inline __attribute__((always_inline)) void block_by_lanes(StepBlocks* b, int j, __m256i col, __m256i m) {
    __m256d q0, q1;
    const __m256 q = block_row<Groups, Partial>(b, j, m, &q0, &q1);
    if (Groups) block_diagonal<Partial>(b, j, q0, q1, m);
    const __m256i sv = _mm256_set1_epi32(b->st->s);
    const __m256i before = _mm256_cmpgt_epi32(sv, col);
    const __m256i after = _mm256_cmpgt_epi32(col, sv);
    const __m256i bits = _mm256_castps_si256(q);
    b->negative = _mm256_max_epu32(b->negative, _mm256_and_si256(bits, before));
    b->positive = _mm256_max_epi32(b->positive, _mm256_and_si256(bits, after));
    b->magnitude = _mm256_max_epu32(b->magnitude, _mm256_and_si256(magnitude_bits(q), _mm256_or_si256(before, after)));
}

// Every block from column `first`; returns the column the blocks before
// s end at. lower (when the step asks for it): the four running sums of
// those blocks.
template <int Groups>
int step_blocks(StepBlocks* b, __m256d* lower) {
    const PivotStep* st = b->st;
    const int n = st->n, s = st->s;
    const int block_s = s & ~7;
    const float* noise = st->noise;
    const __m256i all = _mm256_set1_epi32(-1);
    const int with_lower = st->lower != nullptr;
    __m256d q0, q1;
    int j = st->first;
    // Before s; the diagonal there is never read again.
    for (; j < block_s; j += 8) {
        const __m256 q = block_row<Groups, false>(b, j, all, &q0, &q1);
        b->negative = _mm256_max_epu32(b->negative, _mm256_castps_si256(q));
        b->magnitude = _mm256_max_epu32(b->magnitude, magnitude_bits(q));
        if (!with_lower) continue;
        *lower = _mm256_add_pd(*lower, _mm256_mul_pd(q0, _mm256_cvtps_pd(_mm_loadu_ps(noise + j))));
        *lower = _mm256_add_pd(*lower, _mm256_mul_pd(q1, _mm256_cvtps_pd(_mm_loadu_ps(noise + j + 4))));
    }
    const int lower_end = j;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (; j < n; j += 8) {
        if (j > s && j + 8 <= n) {
            const __m256 q = block_row<Groups, false>(b, j, all, &q0, &q1);
            if (Groups) block_diagonal<false>(b, j, q0, q1, all);
            b->positive = _mm256_max_epi32(b->positive, _mm256_castps_si256(q));
            b->magnitude = _mm256_max_epu32(b->magnitude, magnitude_bits(q));
            continue;
        }
        const __m256i col = _mm256_add_epi32(_mm256_set1_epi32(j), lanes);
        if (j + 8 <= n) block_by_lanes<Groups, false>(b, j, col, all);
        else block_by_lanes<Groups, true>(b, j, col, _mm256_cmpgt_epi32(_mm256_set1_epi32(n), col));
    }
    return lower_end;
}

// Whether every lane of x is at most `limit`, unsigned.
inline int all_at_most_unsigned(__m256i x, unsigned limit) {
    const __m256i l = _mm256_set1_epi32((int)limit);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(x, l), l)) == -1;
}

}  // namespace

static int pivot_step_avx2(const PivotStep* st) {
    const int s = st->s;
    StepBlocks b;
    b.st = st;
    b.x = st->in[s < st->n_other ? 0 : 1];
    b.pivot = _mm256_set1_ps(st->pivot);
    b.f0 = _mm256_set1_pd(st->factor[0]);
    b.f1 = _mm256_set1_pd(st->factor[1]);
    b.only_in = st->active[0] ? st->in[0] : st->in[1];
    b.only_out = st->active[0] ? st->out[0] : st->out[1];
    b.f_only = st->active[0] ? b.f0 : b.f1;
    b.negative = _mm256_setzero_si256();
    b.positive = _mm256_set1_epi32(INT32_MIN);
    b.magnitude = _mm256_setzero_si256();
    __m256d lower = _mm256_setzero_pd();
    const int groups = st->active[0] + st->active[1];
    const int lower_end = groups == 2   ? step_blocks<2>(&b, &lower)
                          : groups == 1 ? step_blocks<1>(&b, &lower)
                                        : step_blocks<0>(&b, &lower);
    const int positive = !_mm256_testz_si256(_mm256_cmpgt_epi32(b.positive, _mm256_setzero_si256()),
                                             _mm256_set1_epi32(-1));
    const int flags = (all_at_most_unsigned(b.magnitude, 0x7f7fffffu) ? PIVOT_ROW_FINITE : 0) |
                      (all_at_most_unsigned(b.negative, 0x80000000u) && !positive ? PIVOT_ROW_SIGNED : 0);

    // Column s.
    if (s < st->first) return flags;
    float* row = st->row;
    row[s] = (float)(1.0 / (double)st->pivot);
    for (int h = 0; h < 2; h++)
        if (st->active[h]) st->out[h][s] = (float)(0.0 - st->factor[h] * (double)row[s]);
    if (st->lower) {
        _mm256_storeu_pd(st->lower, lower);
        pivot_row_lower(row, st->noise, s, lower_end, st->lower);
    }
    return flags & pivot_row_flags(row, s, s, s + 1);
}

// The second part's four running sums in one register, from the first's;
// what is left over goes into the first sum (lane 0). The last four z
// found stay in a register (z[s+1] in lane 0) for each row's first block:
// a wide load of the z just stored would wait for the store to reach the
// cache.
static int back_substitute_avx2(const float* pivot_rows, long stride, const double* lower, int n, double* z) {
    __m256d recent = _mm256_setzero_pd();
    for (int s = n - 1; s >= 0; s--) {
        const float* row = pivot_rows + s * stride;
        __m256d acc = _mm256_loadu_pd(lower + 4 * s);
        int j = s + 1;
        if (j + 4 <= n) {
            acc = _mm256_sub_pd(acc, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(row + j)), recent));
            j += 4;
        }
        for (; j + 4 <= n; j += 4)
            acc = _mm256_sub_pd(acc, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(row + j)), _mm256_loadu_pd(z + j)));
        const __m128d low = _mm256_castpd256_pd128(acc), high = _mm256_extractf128_pd(acc, 1);
        double a0 = _mm_cvtsd_f64(low);
        const double a1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
        const double a2 = _mm_cvtsd_f64(high), a3 = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
        for (; j < n; j++) a0 += -(double)row[j] * z[j];
        const double zs = (a0 + a1) + (a2 + a3);
        z[s] = zs;
        if (!__builtin_isfinite(zs)) return 0;
        recent = _mm256_blend_pd(_mm256_permute4x64_pd(recent, _MM_SHUFFLE(2, 1, 0, 0)), _mm256_set1_pd(zs), 1);
    }
    return 1;
}

const InvaKernels inva_kernels_avx2 = {divide_avx2,     eliminate_avx2,  update_row,          all_finite_avx2,
                                       power_rows_avx2, pivot_step_avx2, back_substitute_avx2};
