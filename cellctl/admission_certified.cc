// The certified admission decision (why it is right: admission_certified.h).
#include "cellctl/admission_certified.h"

#include <math.h>
#include <stddef.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_kernels.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"

namespace {

InvaScratch pivot_storage;  // the pivot rows, n x n floats
InvaScratch bound_storage;  // z~, lo, hi, then the back substitution's first sums: 7 n doubles

const double float_rounding = 0x1p-24 + 0x1p-52;  // u: one rounding to double, then to float
const double float_underflow = 0x1p-150;          // eta
const double double_rounding = 0x1p-53;
const double bound_slack = 0x1p-40;  // the roundings of the bound's own arithmetic

// fmin for numbers, inline (every value here is a positive number).
inline double smaller(double a, double b) { return b < a ? b : a; }

// Everything but the decision; z, lo and hi point into bound_storage.
CertifiedBasis certify(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                       const float* noise, double** z_out, double** lo_out, double** hi_out) {
    // Both grown here, so that a size once decided allocates nothing again.
    float* pivot_rows = (float*)inva_scratch_reserve(&pivot_storage, sizeof(float) * (size_t)n * (size_t)n);
    double* z = (double*)inva_scratch_reserve(&bound_storage, sizeof(double) * 7 * (size_t)n);
    double* lower = z + 3 * (size_t)n;
    // 1, with 3's sign pattern read as the rows are made.
    int signed_rows;
    if (!two_groups_pivot_rows(pivot_rows, n, n_other, off_other, off_class0, diag, noise, lower, &signed_rows))
        return CERTIFIED_NO_PIVOT_ROWS;

    // 2: the last row of the inverse is its pivot row.
    const float last = power_row_reference(pivot_rows + (size_t)(n - 1) * n, noise, n);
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
    if (!inva_kernels()->back_substitute(pivot_rows, lower, n, z)) return CERTIFIED_NO_BOUND;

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
