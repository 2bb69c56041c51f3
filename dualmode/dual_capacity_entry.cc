// cellsim_capacity_dual: the dual-mode admission tests on plain call
// counts, exported so `cellsim capacity --test umts|tarq-dual` runs this
// library's own compiled arithmetic.
#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "dualmode/dual_admission_test.h"
#include "dualmode/dual_network_types.h"

// Judges n_other calls of the other class with n_class0 class-0 calls, all
// at `distance`, by the test of network type `type_net` (0 UMTS, other
// values TARQ) with interference factor `alpha`. Returns 1 accept,
// 0 reject, -1 for negative counts, a total beyond int or storage that
// cannot be had. The smallest and largest power go to
// *pmin and *pmax (NaN for no call, or when a power is NaN).
extern "C" __attribute__((visibility("default"))) int cellsim_capacity_dual(int type_net, float alpha, float distance,
                                                                            int n_other, int n_class0, float* pmin,
                                                                            float* pmax) {
    if (n_other < 0 || n_class0 < 0 || n_other > INT_MAX - n_class0) return -1;
    const int n = n_other + n_class0;
    // Services, distances and powers, n of each.
    void* block = malloc((sizeof(int) + 2 * sizeof(float)) * ((size_t)n + 1));
    if (!block) return -1;
    int* service = (int*)block;
    float* distances = (float*)(service + n);
    float* powers = distances + n;
    for (int i = 0; i < n; i++) {
        service[i] = i < n_other ? 1 : 0;
        distances[i] = distance;
    }
    const int accept = dual_network_type(type_net).admission == DualAdmission::Umts
                           ? umts_admit_calls(service, distances, n, alpha, powers)
                           : tarq_admit_calls(service, distances, n, alpha, powers);
    float lo = NAN, hi = NAN;
    for (int k = 0; k < n; k++) {
        if (isnan(powers[k])) {
            lo = hi = NAN;
            break;
        }
        if (k == 0 || powers[k] < lo) lo = powers[k];
        if (k == 0 || powers[k] > hi) hi = powers[k];
    }
    free(block);
    if (pmin) *pmin = lo;
    if (pmax) *pmax = hi;
    return accept;
}
