// What the support calls know of the current run (set by begin_run).
#ifndef CELLSIM_KERNEL_SUPPORT_RUN_STATE_H
#define CELLSIM_KERNEL_SUPPORT_RUN_STATE_H

#include <string>
#include <vector>

namespace cellsim::support {

const std::vector<std::string>& run_packet_format_names();
const std::vector<std::string>& run_model_dirs();

// Runs the end-program hook once (a hook that ends the program again is
// not re-entered); exceptions from it are swallowed, as the program is
// ending anyway.
void run_end_program_hook();

}  // namespace cellsim::support

#endif
