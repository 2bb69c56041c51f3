// The runs of `cellsim dimension`: each stage of the search
// (campaign/dimension_search.h) is a sweep of the campaign over the
// stage's values of the one parameter, into one campaign database, so
// every run is stored with its provenance, a run the database holds is
// never run again (an interrupted dimensioning resumes where it stopped,
// and takes the same path: the search depends only on the runs' results),
// and `results`, `export` and `report` read the file like any campaign's.
#ifndef CELLSIM_CAMPAIGN_DIMENSION_CAMPAIGN_H
#define CELLSIM_CAMPAIGN_DIMENSION_CAMPAIGN_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "campaign/campaign_spec.h"
#include "campaign/dimension_search.h"
#include "campaign/sweep.h"

namespace cellsim::campaign {

// A stage's sweep was interrupted (status 130) or a run failed (status 1).
class DimensionStopped : public std::runtime_error {
public:
    DimensionStopped(const std::string& what, int status) : std::runtime_error(what), status(status) {}
    int status;
};

struct DimensionCampaign {
    CampaignArgs args;  // the scenario, --set, --base-seed, --strict; vary and reps are the stage's
    std::string param;  // a named parameter or a numeric attribute path
    std::string db_path;
    SweepOptions sweep;  // jobs, executor, interrupt, progress
};

// The campaign at parameter values `xs` with `reps` replications. Throws
// CampaignError (or ScenarioError) when the parameter does not fit: the
// scenario varies another parameter over several values that --set does
// not fix to one, or a value is refused at its path.
CampaignSpec dimension_spec(const DimensionCampaign& dc, const std::vector<double>& xs, int64_t reps);

// Refuses an attribute path whose value is not a number. Throws
// CampaignError.
void check_parameter(const DimensionCampaign& dc);

// Checks the targets' metrics before any run (a short
// run gives the names a run writes). Throws CampaignError naming what is
// wrong.
void check_dimension(const DimensionCampaign& dc, const std::vector<DimensionTarget>& targets, double at);

// The evaluator of one target over the campaign: runs what the database
// lacks, then reads the metric of replications 0 .. reps - 1 at each value.
// Throws DimensionStopped.
DimensionEvaluator campaign_evaluator(const DimensionCampaign& dc, const DimensionTarget& target, int64_t* runs_done);

// Complete runs the database holds.
int64_t stored_runs(const std::string& db_path);

}  // namespace cellsim::campaign

#endif
