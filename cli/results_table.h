// The scalar table a run prints: module, name, value, aligned; "nan" and
// "inf" shown as such. Shared by `run` and the subcommands that show
// stored results.
#ifndef CELLSIM_CLI_RESULTS_TABLE_H
#define CELLSIM_CLI_RESULTS_TABLE_H

#include <cstdio>
#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "cellsim/simulation.h"

namespace cellsim::cli {

struct TableRow {
    std::string module;
    std::string name;
    double value;
};

// Shortest text that reads back as the same double; "nan", "inf", "-inf".
std::string format_value(double v);

void print_scalar_table(std::FILE* out, const std::vector<TableRow>& rows);

// The model scalars of a run (with `all`, the kernel's scalars too and
// where the packets still alive are) followed by the scenario's derived
// metrics, then the one-line summary, the process errors and why the run
// did not complete, if it did not.
void print_run_report(std::FILE* out, const RunResults& r, bool all, const std::vector<DerivedScalar>& derived = {});

// "completed: 1234 events, sim time 3600 s, wall 0.52 s, 0 packets alive"
std::string summary_line(const RunResults& r);

}  // namespace cellsim::cli

#endif
