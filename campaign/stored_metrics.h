// Derived metrics computed over the scalars a campaign database holds, so
// that a metric added to the scenario after its runs (or given on the
// command line) covers every stored run, and an edited one is recomputed.
#ifndef CELLSIM_CAMPAIGN_STORED_METRICS_H
#define CELLSIM_CAMPAIGN_STORED_METRICS_H

#include <string>
#include <vector>

#include "campaign/campaign_table.h"
#include "cellsim/scenario.h"

namespace cellsim::campaign {

// The [metrics] of the scenario file the campaign's runs name, as the file
// reads now; none when no run names a file that can be read, or the file
// no longer loads (the metrics stored with the runs are then used as they
// are, and `note` says why).
std::vector<DerivedMetric> current_scenario_metrics(const CampaignTable& t, std::string* note = nullptr);

// "NAME=EXPR" of --metric-expr as a metric. Throws CampaignError.
DerivedMetric parse_metric_expr(const std::string& text);

// Computes `metrics` (in order; later ones may use earlier ones) for every
// completed run from its stored model and kernel scalars, replacing the
// stored value of a metric of the same name. Each different problem (a
// scalar a run lacks) is appended once to `problems`. Throws ScenarioError
// for an expression that does not parse.
void evaluate_stored_metrics(CampaignTable& t, const std::vector<DerivedMetric>& metrics,
                             std::vector<std::string>* problems);

// Every --metric pattern must match a scalar or metric of a completed run:
// else CampaignError naming the pattern and the closest names.
void check_metric_patterns(const CampaignTable& t, const std::vector<std::string>& patterns);

}  // namespace cellsim::campaign

#endif
