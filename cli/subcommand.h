// The cellsim command's subcommands, registered by the files that define
// them. Adding a subcommand means adding one file cli/<name>_command.cc:
//
//   namespace {
//   struct { std::string text; int count = 10; } opt;   // this file's options
//
//   void setup(CLI::App& app) {
//       app.add_option("TEXT", opt.text, "distribution text")->required();
//       app.add_option("-n,--count", opt.count, "outcomes to draw");
//   }
//   int run() { ...; return cellsim::cli::exit_ok; }
//
//   const cellsim::cli::Registrar reg{{"dist", "Draw from a distribution", setup, run}};
//   }
//
// main.cc creates one CLI11 subcommand per entry (in name order, "run"
// first), calls `setup` on it before parsing and `run` for the one chosen.
// `run` returns the exit status. Errors may also be thrown: ScenarioError
// and UsageError give status 2, any other std::exception status 1; main
// prints the message on standard error.
#ifndef CELLSIM_CLI_SUBCOMMAND_H
#define CELLSIM_CLI_SUBCOMMAND_H

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace cellsim::cli {

// Exit statuses of the cellsim command. Frozen: scripts test them.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;         // simulation error, run ended by a model, failed run
constexpr int exit_usage = 2;          // bad command line or bad scenario
constexpr int exit_interrupted = 130;  // SIGINT

// For --help footers.
constexpr const char* exit_status_help =
    "Exit statuses:\n"
    "  0    ok\n"
    "  1    simulation error, run ended by a model, or failed run\n"
    "  2    usage error or bad scenario file\n"
    "  130  interrupted (Ctrl-C)\n";

// A bad command line found after parsing (e.g. conflicting options).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Subcommand {
    std::string name;                      // "run", "dist", ...
    std::string description;               // one line, shown by --help
    std::function<void(CLI::App&)> setup;  // declares the options
    std::function<int()> run;              // runs; returns the exit status
};

// Every registered subcommand, sorted as main.cc shows them.
const std::vector<Subcommand>& subcommands();

// The command line as given (argv[0] first), for run records.
const std::vector<std::string>& command_line();

// Registers a subcommand from a static object's constructor.
struct Registrar {
    explicit Registrar(Subcommand s);
};

}  // namespace cellsim::cli

#endif
