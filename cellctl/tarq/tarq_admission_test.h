// The single-mode power-control admission test of TARQ_subnet-scenario1,
// over the shared arithmetic of cellctl/admission_test.h: every call at
// distance 1000, coupling 0.7 across classes.
//
// Layers, so that the same arithmetic serves a cell's calls and plain
// call counts (`cellsim capacity`):
//   tarq_admit_services  service values of a cell's calls, every call at
//                        1000, with the test's trace points: the exact
//                        arithmetic, traced (admission_traced)
//   tarq_admit_counts    numbers of calls of each class: the exact solver
//   tarq_decide_counts   the same decision by admission_decide
//   cell_admit           the calls a cell holds (cell_admit.cc): the memo
//
// Storage as in admission_test.h: grown by N, kept, no upper limit.
#ifndef CELLSIM_CELLCTL_TARQ_TARQ_ADMISSION_TEST_H
#define CELLSIM_CELLCTL_TARQ_TARQ_ADMISSION_TEST_H

#include "cellctl/admission_test.h"

// The test on the services of n calls in subqueue order; every call at
// distance 1000: with a trace, traced (admission_traced), else the exact
// solver. Powers (if not null) come in call order.
int tarq_admit_services(const int* service, int n, const AdmitTrace* trace, float* powers);

// The test on n_other calls of the other class and n_class0 class-0 calls:
// the exact solver, with the powers when `powers` is not null.
int tarq_admit_counts(int n_other, int n_class0, float* powers);
// Its decision by admission_decide.
int tarq_decide_counts(int n_other, int n_class0);

// The targets and gains of such a cell, other-class calls first (n of
// each); the memo builds its kept systems from the same entries.
void tarq_counts_system(int n_other, int n, float* gamma, float* gain);

// The test on the calls that subqueue `cell` of the running cell controller
// holds now: 1 accept, 0 reject, from admission_memo_decide. Changes
// nothing. Under the debugger it also runs tarq_admit_services on the
// cell's calls, so the trace points print, and compares the decisions.
int cell_admit(int cell);

#endif
