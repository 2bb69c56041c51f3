// Memo of the single-mode admission test's decisions: a plain cache.
//
// In TARQ_subnet-scenario1 every call is taken at distance 1000 and the
// calls are ordered other class first, so a cell's power-control system,
// and with it the decision, depends only on how many calls of each class
// the cell holds. The memo keeps the decision of each (n_other, n_class0)
// pair once tarq_decide_counts has taken it (admission_decide: the
// certified decision, else the exact solver), so a run decides each pair
// once instead of once per new call and handover. In check mode every
// answer it gives is compared with the exact solver's.
//
// Storage: one byte per pair, a row per n_other, each row grown to the
// largest n_class0 asked for; no upper limit on either count. Per library
// and not reentrant (simulation thread only). The cell controller's
// initialisation empties it: each run starts afresh.
#ifndef CELLSIM_CELLCTL_TARQ_ADMISSION_MEMO_H
#define CELLSIM_CELLCTL_TARQ_ADMISSION_MEMO_H

// The decision (1 accept, 0 reject) for n_other calls of the other class
// with n_class0 class-0 calls, every call at distance 1000: from the memo,
// or taken by tarq_decide_counts and remembered. Counts are >= 0.
int admission_memo_decide(int n_other, int n_class0);

// Forgets every decision (the storage is kept for the next run).
void admission_memo_reset(void);

// How many decisions admission_memo_decide has taken since the last
// reset: the number of distinct pairs it was asked for.
long admission_memo_computed(void);

#endif
