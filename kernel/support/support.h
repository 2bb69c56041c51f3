// The kernel's support libraries as the rest of the kernel sees them:
// run start and end, the program-end hook, the function-call stack of the
// simulation thread, model-file lookup and memory-category accounting.
//
// The models reach the same services through the C ABI (prg_*, prim_prg_*,
// Vos_*, TlsGetValue in kernel/api/kernel_api.h); kernel/api/support_api.cc
// adapts those calls onto the functions declared under kernel/support/.
//
// Order for the core, around every run:
//   support::begin_run(formats, dirs); random::seed_run(seed);
//   support::set_end_program_hook(...);
//   ... events ...
//   support::end_run();
#ifndef CELLSIM_KERNEL_SUPPORT_SUPPORT_H
#define CELLSIM_KERNEL_SUPPORT_SUPPORT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cellsim::support {

// Starts a run: the packet-format names prg_tfile_name_list_get(13) hands
// out, the directories prim_prg_gdf_read searches (in order), and a zero
// depth for the function-call stack of the calling thread and of the
// single-thread record the models use.
void begin_run(const std::vector<std::string>& packet_format_names, const std::vector<std::string>& model_dirs);

// Ends a run: forgets the names, the directories and the end-program hook.
// Memory categories and kernel distributions outlive the run on purpose:
// model libraries stay loaded between runs and keep their handles in
// statics, so freeing them here would leave those handles dangling.
void end_run();

// Called by Vos_End_Program before the process exits with status 1 (the
// core writes the results marked incomplete there). Cleared by end_run.
void set_end_program_hook(std::function<void()> hook);

// The lines of the last error report the support library printed to
// standard error (Vos_Error_Print*), for the hook to record; empty if none.
const std::vector<std::string>& last_error_report();

// The function-call stack the models keep (the record that
// VosS_Single_Thread_Local_Data_Ptr or TlsGetValue designates, by the same
// rule the models follow), innermost first, one line per live record:
// "<label> (call <count>)". At most 1024 lines (older slots are reused).
std::vector<std::string> function_stack_lines();

// Model-file lookup, shared by prim_prg_gdf_read and `cellsim find-model`.
// A name that is absolute or contains a '/' is taken as given; otherwise
// each directory of `dirs` is tried in order ("dir/name"), then the name
// relative to the current directory. The first regular, readable file
// wins. `looked`, when given, receives every path tried, in order.
std::optional<std::string> find_model_file(const std::string& name, const std::vector<std::string>& dirs,
                                           std::vector<std::string>* looked);

}  // namespace cellsim::support

#endif
