// The process-support hooks the process-model runtime calls: process
// errors, trace lines, animation, debugger trace points (the globals it
// reads are in process_globals.cc, so a test may put hooks of its own in
// place of this file when it links the kernel's static library).
#include "api/api_context.h"

using cellsim::api::run_for;

extern "C" {

void sim_pro_err_livelock(void) {
    if (auto* run = run_for("sim_pro_err_livelock")) run->process_error_livelock();
}

void sim_pro_err_transit(const char* state_name, int count) {
    if (auto* run = run_for("sim_pro_err_transit")) run->process_error_transit(state_name, count);
}

void sim_obj_aapb_pr_state_update(const char* state_name, int forced, int enter) {
    if (auto* run = run_for("sim_obj_aapb_pr_state_update")) run->state_update(state_name, forced, enter);
}

int sim_ev_trace_inhibited(void) {
    auto* run = run_for("sim_ev_trace_inhibited");
    return run != nullptr && run->trace_inhibited() ? 1 : 0;
}

void sim_trace_section(const char* line) {
    if (auto* run = run_for("sim_trace_section")) run->trace_line(line, true);
}

void sim_trace_print(const char* line1, const char* line2, const char* line3) {
    auto* run = run_for("sim_trace_print");
    if (run == nullptr) return;
    for (const char* l : {line1, line2, line3})
        if (l != nullptr) run->trace_line(l, false);
}

void prim_prg_odb_bkpt(const char* label) {
    if (auto* run = run_for("prim_prg_odb_bkpt")) run->breakpoint(label);
}

int prim_prg_odb_ltrace_active(const char* label) {
    auto* run = run_for("prim_prg_odb_ltrace_active");
    return run != nullptr && run->ltrace_active(label) ? 1 : 0;
}

}  // extern "C"
