// The kernel's entry to a run for the tools (cellsim/simulation.h): a run
// assembled from its scenario (run_assembly.cc), then its loop (run_loop.cc).
#include <stdexcept>

#include "core/run.h"

namespace cellsim {

const char* run_status_name(RunStatus s) {
    switch (s) {
        case RunStatus::Completed: return "completed";
        case RunStatus::Ended: return "ended";
        case RunStatus::Error: return "error";
        case RunStatus::Interrupted: return "interrupted";
    }
    return "unknown";
}

RunResults run_simulation(const Scenario& sc, const RunOptions& opt) {
    if (core::active_run() != nullptr) throw std::logic_error("run_simulation: a run is already in progress");
    core::Run run(sc, opt);
    return run.execute();
}

}  // namespace cellsim
