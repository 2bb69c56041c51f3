// Runs written by an earlier release, read with their own meaning: up to
// results schema version 2, a run with a warm-up recorded the kernel's
// scalars and statistic summaries under plain names over the window (from
// the warm-up on), while the models' scalars under plain names covered the
// whole run. This release writes every plain name over the whole run and
// the window's values as "<name> (window)" (run.wholeRunNames = 1).
#ifndef CELLSIM_CAMPAIGN_EARLIER_NAMES_H
#define CELLSIM_CAMPAIGN_EARLIER_NAMES_H

#include <string>
#include <vector>

#include "campaign/campaign_db.h"

namespace cellsim::campaign {

// The warm-up a run's scenario text records ("simulation.warmup"), 0 when
// none or "auto" (whose kernel values covered the whole run already).
double recorded_warmup(const StoredRun& r);

// True for a run of an earlier release with a warm-up above 0.
bool plain_kernel_names_cover_window(const StoredRun& r);

// The note `results`, `export` and `report` give for such runs, "" when
// there are none: which runs, and what their plain kernel names mean.
std::string earlier_window_note(const std::vector<StoredRun>& runs);

// Reads such runs' kernel scalars in this release's terms: a plain kernel
// name of theirs is its " (window)" value (dropped where the run recorded
// that copy too, with the same value), so a metric over whole-run names
// finds no such value in them instead of a window's. The models' scalars
// and the stored metrics stay as they are.
void read_earlier_windows(std::vector<StoredScalar>& scalars, const std::vector<StoredRun>& runs);
// The same for the scalars of one run.
void read_earlier_windows(std::vector<ScalarRow>& scalars, const StoredRun& run);

}  // namespace cellsim::campaign

#endif
