// The names a precision target may use, known before the first run, so
// that a misspelt --until metric is refused before any replication is
// spent: the scenario's derived metrics, and for any other name the
// scalars and metrics a run of the campaign writes, taken from a run of its
// first point two simulated seconds long (no console, no file; the models
// write their end-of-run scalars whatever the duration).
#ifndef CELLSIM_CAMPAIGN_TARGET_NAMES_H
#define CELLSIM_CAMPAIGN_TARGET_NAMES_H

#include <string>
#include <utility>
#include <vector>

#include "campaign/campaign_spec.h"
#include "campaign/precision_target.h"

namespace cellsim::campaign {

// (module, name) of every scalar and metric; none when the short run does
// not complete (the runs themselves then say why).
std::vector<std::pair<std::string, std::string>> campaign_run_names(const CampaignSpec& spec);

// Checks every target against the derived metrics, and against the names
// of a short run when one names something else. Throws CampaignError.
void check_targets(const CampaignSpec& spec, const std::vector<PrecisionTarget>& targets);

// Throws CampaignError when the target's metric matches none of `names`
// (naming the closest ones) or the scalars of several modules.
void check_target_metric(const PrecisionTarget& target, const std::vector<std::pair<std::string, std::string>>& names);

}  // namespace cellsim::campaign

#endif
