// What the results database records about a run besides its results:
// times, the command lines, host, versions.
#ifndef CELLSIM_CLI_RUN_RECORD_H
#define CELLSIM_CLI_RUN_RECORD_H

#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "cellsim/scenario.h"

namespace cellsim::cli {

std::string utc_now_iso();  // "2024-05-01T12:00:00Z"
std::string host_name();

// A command line that reproduces a run: the scenario, the --set
// assignments, and the seed and duration it ran with.
std::string reproducing_command(const Scenario& sc, const std::vector<std::string>& sets);

// The run row and its runAttr entries (library paths, the command line as
// given, host, cellsim version, duration, neighbour seeding).
RunRecord make_run_record(const Scenario& sc, const std::vector<std::string>& sets, const RunResults& r,
                          const std::string& start_time, const std::string& end_time);

}  // namespace cellsim::cli

#endif
