// What the support libraries and the run's generator need at the start and
// end of every run, and the process-support globals the models read.
#include <fmt/core.h>

#include "core/run.h"
#include "random/random.h"
#include "support/support.h"

namespace cellsim::core {

void Run::begin_support() {
    std::vector<std::string> format_names;
    for (const PacketFormat& f : sc_.formats) format_names.push_back(f.name);
    support::begin_run(format_names, sc_.sim.model_dirs);
    random::seed_run(sc_.sim.seed);
    // Vos_End_Program exits the program after this hook: hand over what the
    // run has so far, marked as failed.
    support::set_end_program_hook([this] {
        stop(RunStatus::Error);
        error_lines_.push_back(fmt::format("t={:.6f} {}: the program was ended by a model library (Vos_End_Program)",
                                           now_, module_path()));
        if (opt_.on_program_end) opt_.on_program_end(collect());
    });

    const bool tracing = opt_.trace || !opt_.trace_modules.empty();
    // Trace-point labels and breakpoints need the debugger on, not the
    // kernel's trace lines.
    const bool debugger = tracing || !opt_.ltrace_labels.empty() || !opt_.break_labels.empty();
    SimE_Debug = debugger ? 1 : 0;
    SimE_Console_Off = opt_.console_off ? 1 : 0;
    SimE_Check_Decisions = opt_.check_decisions ? 1 : 0;
    SimI_Debug_Global_Trace = tracing ? 1 : 0;
    SimI_Event_Mod_Trace = 0;
    SimI_Debug_Pro_Trace = 0;
    SimS_Anim_Active = trace_.animating() ? 1 : 0;
}

void Run::end_support() {
    support::end_run();
    SimE_Debug = 0;
    SimE_Console_Off = 0;
    SimE_Check_Decisions = 0;
    SimI_Debug_Global_Trace = 0;
    SimS_Anim_Active = 0;
    SimI_Mod_State_Ptr = nullptr;
}

}  // namespace cellsim::core
