// What a campaign runs: the scenario, the fixed overrides every run gets,
// the parameter grid, the replications and the base seed, and the derived
// metrics computed for every run. Built from the scenario's [campaign] and
// [metrics] sections and the command line (--vary replaces or adds a
// parameter, --reps and --base-seed replace the section's values).
#ifndef CELLSIM_CAMPAIGN_CAMPAIGN_SPEC_H
#define CELLSIM_CAMPAIGN_CAMPAIGN_SPEC_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "campaign/grid.h"
#include "cellsim/scenario.h"

namespace cellsim::campaign {

// A command line or campaign database that does not fit the campaign
// (exit status 2, like a bad scenario).
class CampaignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest campaign planned at once: the runs (points times
// replications) and their plan are kept in memory by the sweep.
constexpr int64_t max_campaign_runs = 1'000'000;

struct CampaignSpec {
    std::string scenario_path;           // absolute
    std::vector<std::string> overrides;  // "PATH=VALUE", given to every run
    std::vector<CampaignParam> params;
    int64_t replications = 1;
    uint64_t base_seed = 1;
    std::vector<DerivedMetric> metrics;
    // The scenario as every run of the campaign shares it: its canonical
    // text (after the fixed overrides) less the varied paths, the named
    // parameters' values, the seed and the derived metrics (computed anew
    // when read). Runs whose identity differs are another experiment.
    std::string scenario_identity;
    bool strict = false;                // every run with --strict: a model message or warning fails it
    bool check_decisions = false;       // every run with --check-decisions: fast admission decisions checked
    std::vector<std::string> warnings;  // found in the scenario or its points (each once), for the user
    std::string campaign_name;          // [campaign] name, else the scenario file's stem
    std::string campaign_notes;

    // The overrides as runAttr "overrides" stores them, one per line.
    std::string overrides_text() const;
};

struct CampaignArgs {
    std::string scenario;                // path as given
    std::vector<std::string> overrides;  // --set
    std::vector<std::string> vary;       // --vary PATH=v1,v2,...
    std::optional<int64_t> reps;
    std::optional<uint64_t> base_seed;
    bool strict = false;           // --strict
    bool check_decisions = false;  // --check-decisions
};

// Loads the scenario and checks every override and every value of every
// parameter against it. Throws ScenarioError or CampaignError.
CampaignSpec resolve_campaign(const CampaignArgs& args);

// One run of the campaign.
struct RunSpec {
    int64_t run_number = 0;
    size_t point = 0;  // index into the grid
    int64_t replication = 0;
    uint64_t seed = 0;
    ParamPoint params;
    std::string key() const { return run_key(params, replication); }
};

}  // namespace cellsim::campaign

#endif
