// The run the C API works on: set for the length of run_simulation, null
// between runs. The API adapters read it on every call, so it is a plain
// pointer internal to the kernel library.
#ifndef CELLSIM_CORE_CURRENT_CONTEXT_H
#define CELLSIM_CORE_CURRENT_CONTEXT_H

namespace cellsim::core {

class Run;

extern Run* g_active_run;

inline Run* active_run() { return g_active_run; }

}  // namespace cellsim::core

#endif
