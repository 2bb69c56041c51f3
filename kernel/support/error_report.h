// Reports of a broken function-call stack (Vos_Error_Print*) and the
// program's end (Vos_End_Program).
#ifndef CELLSIM_KERNEL_SUPPORT_ERROR_REPORT_H
#define CELLSIM_KERNEL_SUPPORT_ERROR_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/support.h"  // last_error_report

namespace cellsim::support {

// The lines of one report:
//   cellsim: <package> error (severity <n>): <error>
//     in: <label>                        (when a label is given)
//     <detail line>                      (each one given)
//     function stack, innermost first (<depth> records):
//       <label> (call <count>)           (see stack_lines)
// Null texts are left out.
std::vector<std::string> error_report_lines(int severity, const char* package, const char* error, const char* label,
                                            const std::vector<std::string>& details, uint32_t depth,
                                            const std::vector<std::string>& stack);

// Writes the lines to standard error and keeps them for last_error_report.
void print_error_report(const std::vector<std::string>& lines);

// Calls the end-program hook, flushes the standard streams and exits with
// status 1, running no destructors or atexit handlers (the model
// libraries' state is not to be trusted after a broken stack).
[[noreturn]] void end_program();

}  // namespace cellsim::support

#endif
