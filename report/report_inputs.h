// What both reports read beside the results: the scenario a run came
// from, rebuilt with the run's overrides and parameters.
#ifndef CELLSIM_REPORT_REPORT_INPUTS_H
#define CELLSIM_REPORT_REPORT_INPUTS_H

#include <optional>
#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::report {

// Splits a command line as a POSIX shell would (quotes and backslashes),
// for the `--set` words of a recorded command.
std::vector<std::string> shell_words(const std::string& command);

// The --set assignments of a recorded command line.
std::vector<std::string> command_overrides(const std::string& command);

// The scenario at `path` with `assignments` applied and its ${...}
// expressions resolved; nullopt (and `why` set) when it cannot be read.
std::optional<Scenario> rebuilt_scenario(const std::string& path, const std::vector<std::string>& assignments,
                                         std::string& why);

// A chart's title as a download file name: letters, digits, '_', '-'.
std::string file_name(const std::string& title);

// The run attributes that tell where a result came from (versions,
// revision, hashes of the scenario and plug-ins, host, duration).
bool is_provenance(const std::string& attr);

// Numbers for tables: 6 significant digits, "nan", "inf".
std::string number_text(double v);

}  // namespace cellsim::report

#endif
