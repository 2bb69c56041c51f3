// `cellsim run --json`: the run summary and its scalars as one JSON object
// on standard output. Frozen: scripts parse it. Numbers that are not
// finite are the strings "nan", "inf" and "-inf" (JSON has no such numbers).
//
// {"scenario": "...", "seed": 1, "duration": 3600.0, "database": "...",
//  "status": "completed", "events": 123, "sim_time": 3600.0,
//  "wall_seconds": 0.5, "process_errors": 0, "packets_created": 10,
//  "packets_destroyed": 9, "packets_alive": ["net.queue subqueue 3: 1"],
//  "scalars": [{"module": "net.queue", "name": "...", "value": 1.5, "kernel": false}],
//  "metrics": [{"name": "blocking probability", "value": 0.01}],
//  "statistics": [{"module": ..., "name": ..., "count": 3, "mean": ..., "stddev": ...,
//                  "min": ..., "max": ..., "sum": ..., "time_weighted_mean": ...}],
//  "errors": ["..."]}
#ifndef CELLSIM_CLI_RUN_JSON_H
#define CELLSIM_CLI_RUN_JSON_H

#include <string>

#include "cellsim/scenario.h"
#include "cellsim/results_db.h"
#include "cellsim/simulation.h"

namespace cellsim::cli {

std::string run_json(const Scenario& sc, const RunResults& r, const std::string& database,
                     const std::vector<DerivedScalar>& derived = {});

}  // namespace cellsim::cli

#endif
