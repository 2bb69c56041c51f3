// Interrupts, events, time and identity of the running process.
#include <cstdio>

#include "api/api_context.h"

namespace cellsim::api {
// The one definition behind run_for, shared by the adapters. It only prints: the caller goes on
// with its fallback value.
void complain_outside_run(const char* op) { std::fprintf(stderr, "cellsim: %s called outside a simulation run\n", op); }
}  // namespace cellsim::api

using cellsim::api::run_for;

extern "C" {

// The fallback is -1 because 0 would read as PRIM_INTRPT_BEGSIM.
int prim_intrpt_type(void) {
    auto* run = run_for("prim_intrpt_type");
    return run != nullptr ? run->intrpt_type() : -1;
}

// Here 0 is the fallback, the same answer as for an interrupt without a code.
int prim_intrpt_code(void) {
    auto* run = run_for("prim_intrpt_code");
    return run != nullptr ? run->intrpt_code() : 0;
}

int prim_intrpt_strm(void) {
    auto* run = run_for("prim_intrpt_strm");
    return run != nullptr ? run->intrpt_strm() : -1;
}

// Outside a run nothing is scheduled, and the handle returned has slot -1.
EventHandle prim_intrpt_schedule_self(double time, int code) {
    auto* run = run_for("prim_intrpt_schedule_self");
    return run != nullptr ? run->schedule_self(time, code) : EventHandle{-1, 0};
}

EventHandle prim_intrpt_schedule_call(double time, int code, PrimProcedure procedure, void* argument) {
    auto* run = run_for("prim_intrpt_schedule_call");
    return run != nullptr ? run->schedule_call(time, code, procedure, argument) : EventHandle{-1, 0};
}

int prim_ev_valid(EventHandle event) {
    auto* run = run_for("prim_ev_valid");
    return run != nullptr && run->ev_valid(event) ? 1 : 0;
}

// Outside a run the answer is -1, as for an event that is no longer pending.
int prim_ev_cancel(EventHandle event) {
    auto* run = run_for("prim_ev_cancel");
    return run != nullptr ? run->ev_cancel(event) : -1;
}

double prim_sim_time(void) {
    auto* run = run_for("prim_sim_time");
    return run != nullptr ? run->now() : 0.0;
}

// A run can be active with no current process, so both are tested before obj is read. That second
// case gives -1 without a complaint.
ObjId prim_id_self(void) {
    auto* run = run_for("prim_id_self");
    return run != nullptr && run->current() != nullptr ? run->current()->obj : -1;
}

uint64_t prim_sim_seed(void) {
    auto* run = run_for("prim_sim_seed");
    return run != nullptr ? run->seed() : 0;
}

// Asked outside runs too (a library's cache checks whether it is still in
// the run that filled it), so no complaint there: 0 says "no run".
uint64_t prim_sim_run_id(void) {
    auto* run = cellsim::core::active_run();
    return run != nullptr ? run->run_id() : 0;
}

// Turns the run's answer into exactly 1 or 0; outside a run it is 0, so a library falls back to
// prim_sim_seed, which is then 0 too.
int prim_sim_clock_seeding(void) {
    auto* run = run_for("prim_sim_clock_seeding");
    return run != nullptr && run->clock_seeding() ? 1 : 0;
}

}  // extern "C"
