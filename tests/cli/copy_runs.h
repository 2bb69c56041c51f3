// Files as a cellsim that added any run to any file left them: the runs of
// one results file written again into another.
#ifndef CELLSIM_TESTS_CLI_COPY_RUNS_H
#define CELLSIM_TESTS_CLI_COPY_RUNS_H

#include <string>

namespace cellsim_test {

// Every run of `from` (its record, scalars, derived metrics, statistics and
// messages) appended to `to`.
void copy_runs(const std::string& from, const std::string& to);

}  // namespace cellsim_test

#endif
