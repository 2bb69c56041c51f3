// cellsim_admission_options_dual: the switch of this library's admission
// tests for tests and benchmarks that run it through the kernel, where its
// own functions are hidden. Not for scenarios: results never depend on it.
#include "cellctl/admission_test.h"

// reference_arithmetic: 1 makes both tests (UMTS and TARQ-type) solve with
// the straight transcriptions of the inversion and the power product, 0
// (the default) with the fast paths. Both give the same decisions.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_options_dual(int reference_arithmetic) {
    admission_use_reference_arithmetic(reference_arithmetic);
}
