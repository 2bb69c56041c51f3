// What every adapter of the C ABI starts with: the active run, or a
// complaint on standard error when a model calls in between runs (say from
// a static constructor); the adapter then returns a harmless value.
#ifndef CELLSIM_API_API_CONTEXT_H
#define CELLSIM_API_API_CONTEXT_H

#include "core/run.h"

namespace cellsim::api {

void complain_outside_run(const char* op);

inline core::Run* run_for(const char* op) {
    core::Run* run = core::active_run();
    if (run == nullptr) [[unlikely]]
        complain_outside_run(op);
    return run;
}

}  // namespace cellsim::api

#endif
