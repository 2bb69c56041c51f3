// A worker's result file: the results database of one `cellsim run`, read
// back whole so the sweep can merge it into the campaign database.
#ifndef CELLSIM_CAMPAIGN_RUN_FILE_H
#define CELLSIM_CAMPAIGN_RUN_FILE_H

#include <string>

#include "cellsim/results_db.h"

namespace cellsim::campaign {

struct LoadedRun {
    RunRecord record;
    RunResults results;  // scalars (derived ones left out), statistics, vectors
};

// Reads the first run of a results file. Throws std::runtime_error when the
// file is missing, unreadable or holds no run.
LoadedRun read_run_file(const std::string& path);

}  // namespace cellsim::campaign

#endif
