// Where a subcommand's results database goes: by default under results/
// in the current directory, named after the scenario; its directory is
// created before anything runs, so a bad --out costs no run.
#ifndef CELLSIM_CLI_OUTPUT_FILE_H
#define CELLSIM_CLI_OUTPUT_FILE_H

#include <string>

namespace cellsim::cli {

// "results/<scenario stem><suffix>", e.g. suffix "-seed1.db".
std::string default_output(const std::string& scenario_path, const std::string& suffix);

// Creates the directory of `out` if needed; throws UsageError naming
// --out when it cannot.
void create_output_dir(const std::string& out);

}  // namespace cellsim::cli

namespace cellsim::cli {

// `path` when nothing is there, else the first free "<stem>-<n><ext>"
// (n = 2, 3, ...) beside it whose campaign directory is free too.
std::string fresh_file_beside(const std::string& path);

}  // namespace cellsim::cli

#endif
