// Trace points of the cell controller's functions. Under the kernel's
// debugger (SimE_Debug nonzero) a trace point is a breakpoint, and its
// trace lines are printed only while the label's trace is on.
#ifndef CELLSIM_CELLCTL_TRACE_POINT_H
#define CELLSIM_CELLCTL_TRACE_POINT_H

#include "runtime/kernel.h"

// The breakpoint half: calls the debugger's breakpoint for label.
inline void cellctl_break(const char* label) {
    if (SimE_Debug) prim_prg_odb_bkpt(label);
}

// Whether the trace lines of label are to be printed.
inline int cellctl_ltrace(const char* label) { return SimE_Debug && prim_prg_odb_ltrace_active(label); }

// Both halves: breakpoint, then whether to print.
inline int cellctl_trace_point(const char* label) {
    cellctl_break(label);
    return cellctl_ltrace(label);
}

#endif
