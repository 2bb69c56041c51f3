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

// The note `results` and `report` give for such runs, "" when there are
// none: which runs, and what their plain kernel names mean.
std::string earlier_window_note(const std::vector<StoredRun>& runs);

}  // namespace cellsim::campaign

#endif
