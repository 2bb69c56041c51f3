// A run with no network, for tools that call into a model library outside
// a simulation (`cellsim dist`):
//
//   ToolContext context(seed, model_dirs);
//   DistHandle* h = oms_dist_load_from_string("exponential (30)");  // via dlsym
//   if (context.ended()) ...
//
// While it lives the kernel's calls behave as in a run with no processes:
// prim_sim_message, prim_sim_end and the prim_prg_odb_print_* warnings are
// printed to standard error as a run prints them ("end at t=0.000000 in
// kernel: ...") and recorded; prim_dist_* draw from the run's generator
// seeded with `seed`; lists and data files (looked up in `model_dirs`)
// work; prim_sim_run_id gives the context an id of its own, so a library's
// distribution cache starts afresh in it. Calls that need a process
// (scheduling, packets, statistics) report a simulation error.
//
// One context or run at a time: constructing one while a run or another
// context is active throws std::logic_error, and run_simulation throws
// while a context lives.
#ifndef CELLSIM_TOOL_CONTEXT_H
#define CELLSIM_TOOL_CONTEXT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/api/kernel_export.h"
#include "cellsim/simulation.h"

namespace cellsim {

class CELLSIM_EXPORT ToolContext {
public:
    explicit ToolContext(uint64_t seed, std::vector<std::string> model_dirs = {});
    ~ToolContext();
    ToolContext(const ToolContext&) = delete;
    ToolContext& operator=(const ToolContext&) = delete;

    // A library called prim_sim_end (or a call was refused as a simulation
    // error): what it was doing has failed.
    bool ended() const;

    // Every message, warning, error and end, in order; kinds as in RunResults.
    const std::vector<MessageRecord>& messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cellsim

#endif
