// The kernel trace lines of a process invocation. Each line is formatted
// only when it is printed, into a bounded buffer (names longer than the
// buffer are cut, never overrun).
#ifndef CELLSIM_RUNTIME_PROCESS_TRACE_H
#define CELLSIM_RUNTIME_PROCESS_TRACE_H

#include "kernel/api/kernel_api.h"

namespace pm_trace {

// Tracing is on under the debugger with any of the three traces active.
inline bool on() {
    return SimE_Debug != 0 && (SimI_Debug_Global_Trace != 0 || SimI_Event_Mod_Trace != 0 || SimI_Debug_Pro_Trace != 0);
}
inline bool restricted() { return sim_ev_trace_inhibited() != 0; }

void invocation_line(const char* model, bool restricted);
void return_line(const char* model);
void enter_line(const char* state);
void exit_line(const char* state);
void transition_lines(const char* from, const char* to, const char* condition, const char* executive);

}  // namespace pm_trace

#endif
