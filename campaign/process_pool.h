// Runs worker processes, at most `jobs` at a time: one simulation per
// process, since model libraries keep per-library global state.
//
// Each worker gets its own process group (so a terminal's Ctrl-C reaches
// only the sweep, which stops its workers itself) and dies with the sweep,
// even when the sweep is killed with SIGKILL (PR_SET_PDEATHSIG). Workers are
// waited for through pidfds, so no SIGCHLD handler is involved.
#ifndef CELLSIM_CAMPAIGN_PROCESS_POOL_H
#define CELLSIM_CAMPAIGN_PROCESS_POOL_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cellsim::campaign {

struct Job {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string stderr_path;        // the worker's standard error; "" to inherit
    double timeout_s = 0;           // 0: no limit
    std::vector<std::string> env;   // NAME=VALUE entries over the inherited environment
};

struct JobOutcome {
    enum class Kind { Exited, Signaled, TimedOut, SpawnFailed };
    Kind kind = Kind::Exited;
    int code = 0;        // exit status, signal number, or errno of the failed spawn
    double seconds = 0;  // wall-clock time
    std::string why;     // SpawnFailed: what could not be done ("" : the exec)
};

struct PoolCallbacks {
    // The next job to start, or nullopt when there is none (for now).
    std::function<std::optional<Job>()> next;
    // A job ended. `id` counts jobs in the order `next` gave them.
    // Return false to start no further jobs (those running are finished).
    std::function<bool(size_t id, const JobOutcome&)> done;
    // Called about every `tick_s` seconds and after every change.
    std::function<void(size_t running)> tick;
    double tick_s = 0.5;
    // When set, running jobs are killed and run() returns false.
    const std::atomic<bool>* interrupt = nullptr;
};

// Returns true when every job ran to its end, false when interrupted.
bool run_pool(int jobs, const PoolCallbacks& cb);

// Runs one command to its end (found on PATH) and returns its outcome; its
// standard output and error are captured into `out` and `err` when given,
// and `in` is its standard input when given (else /dev/null).
JobOutcome run_command(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
                       const std::string* in = nullptr);

// The cores this process may run on.
int available_cores();

// How a job ended, for failure records: "exit status 1",
// "signal 11 (Segmentation fault)", "time limit exceeded after 3.0 s",
// "could not start: cannot create run-3.err in /c.runs/local: Permission denied", ...
std::string describe(const JobOutcome& o);

// The status a failed run is recorded with: "timeout", "crashed" (a signal
// the process raised itself: SIGSEGV, SIGABRT, ...), "signal" (one sent from
// outside) or "error" (a non-zero exit status, a worker that did not start).
std::string failure_status(const JobOutcome& o);

}  // namespace cellsim::campaign

#endif
