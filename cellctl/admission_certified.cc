// The certified admission decision (why it is right: admission_certified.h).
#include "cellctl/admission_certified.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"

namespace {

InvaScratch pivot_storage;  // the pivot rows, n x n floats
InvaScratch bound_storage;  // z~, lo, hi: 3 n doubles

const double float_rounding = 0x1p-24 + 0x1p-52;  // u: one rounding to double, then to float
const double float_underflow = 0x1p-150;          // eta
const double double_rounding = 0x1p-53;
const double bound_slack = 0x1p-40;  // the roundings of the bound's own arithmetic

// Four lanes at a time: the sign test reads every entry of the n x n pivot
// rows, so it runs on vectors (the compiler's, on any target). The
// entries are finite (checked before).
typedef float float4 __attribute__((vector_size(16)));
typedef int int4 __attribute__((vector_size(16)));

// Whether some x[j], j < count, compares with 0 as `beyond` says (the
// same comparison on four lanes and on one).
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

int any_negative(const float* x, int count) {
    return any_beyond_zero(x, count, [](auto v, auto zero) { return v < zero; });
}
int any_positive(const float* x, int count) {
    return any_beyond_zero(x, count, [](auto v, auto zero) { return v > zero; });
}

// 3: the pivot rows' sign pattern: >= 0 left of the diagonal, > 0 on it,
// <= 0 right of it.
int signed_like_an_m_matrix(const float* pivot_rows, int n) {
    for (int s = 0; s < n; s++) {
        const float* row = pivot_rows + (size_t)s * n;
        if (!(row[s] > 0.0f) || any_negative(row, s) || any_positive(row + s + 1, n - s - 1)) return 0;
    }
    return 1;
}

// 4: z~ by back substitution, every term >= 0, in four running sums.
int back_substitute(const float* pivot_rows, const float* noise, int n, double* z) {
    for (int s = n - 1; s >= 0; s--) {
        const float* row = pivot_rows + (size_t)s * n;
        double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        int j = 0;
        for (; j + 4 <= s + 1; j += 4) {
            a0 += (double)row[j] * (double)noise[j];
            a1 += (double)row[j + 1] * (double)noise[j + 1];
            a2 += (double)row[j + 2] * (double)noise[j + 2];
            a3 += (double)row[j + 3] * (double)noise[j + 3];
        }
        for (; j <= s; j++) a0 += (double)row[j] * (double)noise[j];
        for (; j + 4 <= n; j += 4) {
            a0 += -(double)row[j] * z[j];
            a1 += -(double)row[j + 1] * z[j + 1];
            a2 += -(double)row[j + 2] * z[j + 2];
            a3 += -(double)row[j + 3] * z[j + 3];
        }
        for (; j < n; j++) a0 += -(double)row[j] * z[j];
        z[s] = (a0 + a1) + (a2 + a3);
        if (!isfinite(z[s])) return 0;
    }
    return 1;
}

// Everything but the decision; z, lo and hi point into bound_storage.
CertifiedBasis certify(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                       const float* noise, double** z_out, double** lo_out, double** hi_out) {
    // Both grown here, so that a size once decided allocates nothing again.
    float* pivot_rows = (float*)inva_scratch_reserve(&pivot_storage, sizeof(float) * (size_t)n * (size_t)n);
    double* z = (double*)inva_scratch_reserve(&bound_storage, sizeof(double) * 3 * (size_t)n);
    if (!two_groups_pivot_rows(pivot_rows, n, n_other, off_other, off_class0, diag) ||
        !inva_kernels()->all_finite(pivot_rows, (long)n * n))
        return CERTIFIED_NO_PIVOT_ROWS;

    // 2: the last row of the inverse is its pivot row.
    const float last = power_row_reference(pivot_rows + (size_t)(n - 1) * n, noise, n);
    if (!admission_accepts(&last, 1)) return CERTIFIED_LAST_ROW_FAILS;

    double noise_sum = 0, y_min = INFINITY;
    for (int c = 0; c < n; c++) {
        if (!(noise[c] > 0.0f) || !isfinite(noise[c])) return CERTIFIED_NOT_SIGNED;
        noise_sum += noise[c];
        y_min = fmin(y_min, noise[c]);
    }
    if (!signed_like_an_m_matrix(pivot_rows, n)) return CERTIFIED_NOT_SIGNED;

    double* lo = z + n;
    double* hi = lo + n;
    if (!back_substitute(pivot_rows, noise, n, z)) return CERTIFIED_NO_BOUND;

    // 4: the relative error of z~.
    const double steps = (double)(n + 2) * double_rounding;  // n + 1 roundings per term, and one to spare
    if (steps * n > 0.01) return CERTIFIED_NO_BOUND;
    const double gamma = steps / (1 - steps);
    const double eps = n * gamma * (1 + n * gamma);  // >= exp(n gamma) - 1 >= (1 + gamma)^n - 1

    double z_sum = 0;
    for (int r = 0; r < n; r++) {
        z_sum += z[r];
        y_min = fmin(y_min, z[r] * (1 - eps));
    }
    const double y = 2 * (noise_sum + z_sum);  // >= sum b + sum z, the roundings of both sums included

    // 5: each row's bounds, and no overflow.
    const double limit = 0x1p100 * fmin(1.0, y_min);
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

CertifiedBasis admission_certified_bounds(int n, int n_other, const float* off_other, const float* off_class0,
                                          const float* diag, const float* noise, double* z_out, double* lo_out,
                                          double* hi_out) {
    if (n <= 0) return CERTIFIED_BOUNDED;
    double *z, *lo, *hi;
    const CertifiedBasis basis = certify(n, n_other, off_other, off_class0, diag, noise, &z, &lo, &hi);
    if (basis == CERTIFIED_BOUNDED)
        for (int r = 0; r < n; r++) {
            if (z_out) z_out[r] = z[r];
            if (lo_out) lo_out[r] = lo[r];
            if (hi_out) hi_out[r] = hi[r];
        }
    return basis;
}

int admission_certified(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                        const float* noise) {
    if (n <= 0) return 1;
    double *z, *lo, *hi;
    const CertifiedBasis basis = certify(n, n_other, off_other, off_class0, diag, noise, &z, &lo, &hi);
    if (basis == CERTIFIED_LAST_ROW_FAILS) return 0;
    if (basis != CERTIFIED_BOUNDED) return ADMISSION_UNSURE;
    int all_below = 1;
    for (int r = 0; r < n; r++) {
        if (lo[r] > ADMIT_POWER_MAX) return 0;
        all_below &= hi[r] <= ADMIT_POWER_MAX;
    }
    return all_below ? 1 : ADMISSION_UNSURE;
}
