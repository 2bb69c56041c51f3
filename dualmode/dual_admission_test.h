// The dual-mode library's two power-control admission tests. The network
// type picks one per decision (dual_variants.cc): `cell_admit_umts` for
// UMTS, `cell_admit_tarq` for TARQ.
//
// Both differ from the single-mode test (cellctl/tarq/tarq_admission_test.h)
// in the same ways: each call's path gain comes from its own "distance" (as
// single precision), and the coupling across classes (every coupling, in
// the UMTS test) is Alpha instead of 0.7. Targets, call order (other class
// first, then class 0, each in subqueue order), arithmetic (floats stored,
// every step in double) and acceptance (every power a number in
// [0, 0.025]) are the single-mode test's, through the shared arithmetic of
// cellctl/admission_test.h. An empty cell is accepted.
//
// Storage: sized by N with no upper limit, in per-library storage grown to the largest N seen
// and kept, so steady-state tests allocate nothing. Not reentrant
// (simulation thread only).
//
// Systems, for every call k and the other calls j:
//   TARQ  (GAIN[k]/GAMMA[k]) P[k] - sum_j c(k,j) GAIN[j] P[j] = 3.7632e-15
//         c = 0.1 within a class, Alpha across classes
//   UMTS  GAIN[k] P[k] - Alpha GAMMA[k] sum_j GAIN[j] P[j] = GAMMA[k] 3.7632e-15
//
// A cell's test (cell_admit_tarq, cell_admit_umts) decides through
// admission_decide: the certified decision where it decides, else the
// exact solver. Under the debugger it also runs the exact arithmetic
// traced (admission_traced: the inversion's trace points) and compares.
//
// The arithmetic runs on plain arrays too (`cellsim capacity` uses it).
#ifndef CELLSIM_DUALMODE_DUAL_ADMISSION_TEST_H
#define CELLSIM_DUALMODE_DUAL_ADMISSION_TEST_H

// The UMTS test's noise: a double constant times each call's GAMMA.
#define UMTS_NOISE_SCALE 3.7632e-15

// The tests on n calls in subqueue order: their "service" values and
// distances. 1 accept, 0 reject, by the exact solver. The n powers go to
// `powers` (call order) when it is not null.
int tarq_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers);
int umts_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers);

// The tests on the calls that subqueue `cell` of the running dual-mode cell
// controller holds now, with its Alpha. Change nothing.
int cell_admit_tarq(int cell);  // TARQ; debugger breakpoint "distance" per call
int cell_admit_umts(int cell);  // UMTS; trace point "num2"

#endif
