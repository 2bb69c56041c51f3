// Checks of numeric options whose refusal says the allowed range in words
// ("--jobs: -1 is not allowed: give 0 or more (0: the cores available)"),
// not CLI11's own numeric bounds (a 300-digit largest double).
#ifndef CELLSIM_CLI_NUMBER_CHECKS_H
#define CELLSIM_CLI_NUMBER_CHECKS_H

#include <string>

#include <CLI/CLI.hpp>

namespace cellsim::cli {

// A number of at least `min`; `what` says what the option counts, e.g.
// "worker processes (0: the cores available)".
CLI::Validator at_least(double min, const std::string& what);
// The same with an upper bound: "from MIN to MAX WHAT".
CLI::Validator between(double min, double max, const std::string& what);

}  // namespace cellsim::cli

#endif
