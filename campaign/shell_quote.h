// Quoting for POSIX shells: the reproduce commands and command lines that
// the results database records and the Slurm batch script hold paths and
// values that users wrote.
#ifndef CELLSIM_CAMPAIGN_SHELL_QUOTE_H
#define CELLSIM_CAMPAIGN_SHELL_QUOTE_H

#include <string>
#include <vector>

namespace cellsim::campaign {

// One word, single-quoted unless it is made only of safe characters.
std::string shell_quote(const std::string& word);

// Words quoted and joined by spaces.
std::string shell_join(const std::vector<std::string>& words);

}  // namespace cellsim::campaign

#endif
