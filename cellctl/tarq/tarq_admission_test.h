// The single-mode power-control admission test of TARQ_subnet-scenario1,
// over the shared arithmetic of cellctl/admission_test.h: every call at
// distance 1000, coupling 0.7 across classes.
//
// Layers, so that the same arithmetic serves a cell's subqueue and plain
// call counts (`cellsim capacity`):
//   tarq_admit_services  service values of a cell's calls, every call at 1000
//   tarq_admit_counts    numbers of calls of each class
//   cell_admit           the calls held in a cell's subqueue (cell_admit.cc)
//
// Cost: one N x N inversion per decision; cell_admit takes repeated
// decisions from the memo (admission_memo.h) instead. Storage as in
// admission_test.h: grown by N, kept, no upper limit.
#ifndef CELLSIM_CELLCTL_TARQ_TARQ_ADMISSION_TEST_H
#define CELLSIM_CELLCTL_TARQ_TARQ_ADMISSION_TEST_H

#include "cellctl/admission_test.h"

// The test on the services of n calls in subqueue order; every call at
// distance 1000. Powers (if not null) come in call order.
int tarq_admit_services(const int* service, int n, const AdmitTrace* trace, float* powers);

// The test on n_other calls of the other class and n_class0 class-0 calls.
int tarq_admit_counts(int n_other, int n_class0, float* powers);

// The targets and gains of such a cell, other-class calls first (n of
// each); the memo builds its kept systems from the same entries.
void tarq_counts_system(int n_other, int n, float* gamma, float* gain);

// The test on the calls that subqueue `cell` of the running cell controller
// holds now: 1 accept, 0 reject. Changes nothing. Untraced (SimE_Debug 0)
// and with the memo on, the decision comes from admission_memo_decide.
int cell_admit(int cell);

#endif
