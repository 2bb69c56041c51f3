// The test plug-in's deliberately wrong fast route: every answer of the
// certified decision inverted (an unsure one left unsure). Linked with
// --wrap, so the calls of the shipped admission code reach this function
// and the real decision stays reachable as __real_.
#include "cellctl/admission_certified.h"

extern "C" int __real__Z19admission_certifiediiPKfS0_S0_S0_(int n, int n_other, const float* off_other,
                                                            const float* off_class0, const float* diag,
                                                            const float* noise);

extern "C" int __wrap__Z19admission_certifiediiPKfS0_S0_S0_(int n, int n_other, const float* off_other,
                                                            const float* off_class0, const float* diag,
                                                            const float* noise) {
    const int right = __real__Z19admission_certifiediiPKfS0_S0_S0_(n, n_other, off_other, off_class0, diag, noise);
    return right == ADMISSION_UNSURE ? right : !right;
}
