// Running the real cellsim binary from a test: arguments in, exit status
// and both output streams back.
#ifndef CELLSIM_TESTS_CLI_RUN_CELLSIM_H
#define CELLSIM_TESTS_CLI_RUN_CELLSIM_H

#include <string>
#include <vector>

namespace cellsim_test {

struct Outcome {
    int status = -1;  // exit status; 128 + signal if killed by one
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunSpec {
    std::string cwd;                 // empty: the test's own
    double interrupt_after_s = -1;   // >= 0: send SIGINT this long after the start
    std::string interrupt_when_err;  // non-empty: send SIGINT once stderr contains this
    double timeout_s = 60;           // then SIGKILL (the test fails on the status)
    bool own_group = false;          // in a process group of its own, killed whole on timeout
};

inline RunSpec in_dir(const std::string& cwd) {
    RunSpec s;
    s.cwd = cwd;
    return s;
}

Outcome run_cellsim(const std::vector<std::string>& args, const RunSpec& spec = {});

// Any program (a path), the same way.
Outcome run_program(const std::string& program, const std::vector<std::string>& args, const RunSpec& spec = {});

std::string read_file(const std::string& path);

// A fresh empty directory under the test temporary directory.
std::string fresh_dir(const std::string& name);

}  // namespace cellsim_test

#endif
