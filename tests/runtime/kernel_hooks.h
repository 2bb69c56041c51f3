// Recorders for the kernel's process-support hooks (trace output, process
// errors, animation, trace inhibition). The runtime test program defines
// these functions itself, so they take precedence over the kernel
// library's and every call the engine makes is recorded as one line:
//   "print: <line1> | <line2>"   sim_trace_print (" | <line2>" only when given)
//   "section: <line>"            sim_trace_section
//   "transit: <state> <count>"   sim_pro_err_transit
//   "livelock"                   sim_pro_err_livelock
//   "anim: <state> <forced> <enter>"
// Everything else is the real kernel.
#ifndef CELLSIM_TESTS_RUNTIME_KERNEL_HOOKS_H
#define CELLSIM_TESTS_RUNTIME_KERNEL_HOOKS_H

#include <string>
#include <vector>

namespace hooks {
extern std::vector<std::string> calls;
extern int inhibited;  // what sim_ev_trace_inhibited returns
void clear();
// Only the lines starting with `prefix` (prefix kept).
std::vector<std::string> only(const std::string& prefix);
}  // namespace hooks

#endif
