// Where `cellsim run` writes its run: by default a file named after the
// scenario, what the command line changes in it and the seed, so runs of
// different scenarios land in different files; and the check that a file
// given one more run holds only replications of the run's scenario.
#ifndef CELLSIM_CLI_RUN_DESTINATION_H
#define CELLSIM_CLI_RUN_DESTINATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "cellsim/results_db.h"

namespace cellsim::cli {

// "results/<scenario stem>[-<changes>]-seed<seed>.db". The changes are the
// `assignments` ("PATH=VALUE": --set, --duration, --warmup) as
// "NAME=VALUE" pieces joined by '-', NAME the last part of PATH, in
// characters safe in a file name (others become '_'): "tarq-Network_Grid_
// Size=8-number_of_cells=64-seed1.db". The seed is in the name already; a
// label longer than 80 characters gives way to the first 12 hex digits of
// the hash of `identity`.
std::string run_default_output(const std::string& scenario_path, const std::vector<std::string>& assignments,
                               uint64_t seed, const std::string& identity);

// Throws UsageError when `db` (the file `out`) holds a completed run whose
// scenario differs from `identity` (campaign::replication_identity of the
// run's scenario text), naming what differs. Failed and interrupted runs,
// which no statistic counts, and runs that recorded no scenario text are
// not judged.
void check_same_scenario(const ResultsDb& db, const std::string& out, const std::string& identity);

}  // namespace cellsim::cli

#endif
