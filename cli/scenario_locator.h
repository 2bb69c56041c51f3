// Finding and loading the scenario a subcommand works on.
#ifndef CELLSIM_CLI_SCENARIO_LOCATOR_H
#define CELLSIM_CLI_SCENARIO_LOCATOR_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::cli {

// Where the shipped default scenario (scenarios/tarq.toml) may be, in the
// order tried: beside an installed cellsim (<prefix>/share/cellsim/
// scenarios), then the source tree cellsim was built from.
std::vector<std::string> default_scenario_candidates();

// The first candidate that exists; UsageError naming every place looked.
std::string default_scenario_path();

// Loads `path` (empty: the default scenario) and applies the --set
// assignments in order. ScenarioError on a bad file or override.
Scenario load_with_overrides(const std::string& path, const std::vector<std::string>& sets);

}  // namespace cellsim::cli

#endif
