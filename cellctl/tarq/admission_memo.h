// Exact memo of the single-mode admission test's decisions.
//
// In TARQ_subnet-scenario1 every call is taken at distance 1000 and the
// calls are ordered other class first, so a cell's power-control system,
// and with it the decision, depends only on how many calls of each class
// the cell holds. The memo keeps the decision of each (n_other, n_class0)
// pair once it has been computed, so a run inverts each pair's matrix once
// instead of once per new call and handover. Decisions are those of
// tarq_admit_counts, bit for bit: the memo only skips recomputing them.
//
// cell_admit consults it unless a trace point could print (SimE_Debug
// nonzero), so traced runs show every test's lines as before.
//
// A missing decision is computed through an inverse kept for its n_other
// and extended by appended class-0 calls (admission_memo.cc). That keeps two
// inverses of about 3 n^2 floats per n_other seen, for the process's life.
// Where no kept inverse extends to the pair, the certified decision
// (cellctl/admission_certified.h) is tried first and, where it decides,
// spares the fresh O(n^3) record (shared-rows level 3, the default; check
// mode also computes the exact decision and compares).
//
// Storage: one byte per pair, a row per n_other, each row grown to the
// largest n_class0 asked for; no upper limit on either count. Per library
// and not reentrant (simulation thread only). The cell controller's
// initialisation empties it: each run starts afresh.
#ifndef CELLSIM_CELLCTL_TARQ_ADMISSION_MEMO_H
#define CELLSIM_CELLCTL_TARQ_ADMISSION_MEMO_H

// The decision (1 accept, 0 reject) for n_other calls of the other class
// with n_class0 class-0 calls, every call at distance 1000: from the memo,
// or computed by tarq_admit_counts and remembered. Counts are >= 0.
int admission_memo_decide(int n_other, int n_class0);

// Whether a missing decision is computed through the inverse kept for its
// n_other, extended by appended class-0 calls (1, the default), or by a
// full inversion (0). The same decisions either way; benchmarks compare.
void admission_memo_set_appends(int on);

// Forgets every decision (the storage is kept for the next run).
void admission_memo_reset(void);

// How many decisions admission_memo_decide has computed since the last
// reset: the number of distinct pairs it was asked for.
long admission_memo_computed(void);

// Whether cell_admit uses the memo: on (1) by default. Off gives the
// uncached test on every call; tests and benchmarks compare the two.
void admission_memo_set_enabled(int on);
int admission_memo_enabled(void);

#endif
