// cellsim_admission_options_tarq: switches of the admission test for tests
// and benchmarks that run this library through the kernel, where its own
// functions are hidden. Not for scenarios: results never depend on them.
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"

// memo: 1 lets cell_admit take repeated decisions from the memo (the
// default), 0 runs the test on every call. reference_arithmetic: 1 solves
// with the straight transcriptions of the inversion and the power product,
// 0 (the default) with the fast paths. Both give the same decisions.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_options_tarq(int memo,
                                                                                      int reference_arithmetic) {
    admission_memo_set_enabled(memo);
    admission_use_reference_arithmetic(reference_arithmetic);
}

// appends: 1 (the default) computes a decision missing from the memo
// through the inverse kept for its count of other-class calls, extended
// call by call; 0 inverts afresh. Both give the same decisions.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_memo_appends(int appends) {
    admission_memo_set_appends(appends);
}
