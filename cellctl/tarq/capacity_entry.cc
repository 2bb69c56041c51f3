// cellsim_capacity_tarq: the admission test on plain call counts, exported
// so `cellsim capacity` runs the library's own compiled arithmetic.
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "cellctl/tarq/tarq_admission_test.h"

// Judges n_other calls of the other class with n_class0 class-0 calls, all
// at distance 1000. Returns 1 accept, 0 reject, -1 for negative counts, a
// total beyond int or storage that cannot be had. The
// smallest and largest power go to *pmin and *pmax (NaN for no call).
extern "C" __attribute__((visibility("default"))) int cellsim_capacity_tarq(int n_other, int n_class0, float* pmin,
                                                                            float* pmax) {
    if (n_other < 0 || n_class0 < 0 || n_other > INT_MAX - n_class0) return -1;
    const int n = n_other + n_class0;
    float* powers = (float*)malloc(sizeof(float) * ((size_t)n + 1));
    if (!powers) return -1;
    const int accept = tarq_admit_counts(n_other, n_class0, powers);
    float lo = n > 0 ? powers[0] : NAN;
    float hi = lo;
    for (int k = 1; k < n && !isnan(lo); k++) {
        if (isnan(powers[k])) lo = hi = NAN;
        else if (powers[k] < lo) lo = powers[k];
        else if (powers[k] > hi) hi = powers[k];
    }
    free(powers);
    if (pmin) *pmin = lo;
    if (pmax) *pmax = hi;
    return accept;
}
