// The run loop: create every process, deliver begin-of-simulation, run the
// events up to the duration, deliver end-of-simulation, terminate, collect.
#include <stdexcept>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

// The one active run, or null. activate sets it and deactivate clears it, but only for the run
// that holds it.
Run* g_active_run = nullptr;

namespace {
// Incremented before use, so the first run gets 1 and 0 still means not activated.
uint64_t last_run_id = 0;
}  // namespace

// ---- The loop ---------------------------------------------------------------

// Inlined into the loop: no string work, no look-up, one indirect call.
inline void Run::invoke(Process& p, int type, int code, int strm) {
    // The context must be complete before the model's code is entered, since its calls read the
    // process, the interrupt and the state block from here. The transit budget is renewed for each
    // delivery, so transitions made in one do not count against the next.
    current_ = &p;
    type_ = type;
    code_ = code;
    strm_ = strm;
    SimI_Mod_State_Ptr = p.block;
    SimI_Fsm_Transit_Counter = opt_.transit_budget;
    livelock_reports_ = 0;
    ++delivered_;
    p.entry.process();
}

inline void Run::call_procedure(Process& p, PrimProcedure proc, void* arg, int code) {
    current_ = &p;
    type_ = PRIM_INTRPT_PROC;
    code_ = code;
    strm_ = -1;
    SimI_Mod_State_Ptr = p.block;
    SimI_Fsm_Transit_Counter = opt_.transit_budget;
    livelock_reports_ = 0;
    ++delivered_;
    proc(arg, code);
}

inline void Run::dispatch(const EventPayload& ev) {
    Process& p = procs_[ev.process];
    switch (ev.kind) {
        case EventKind::Self: invoke(p, PRIM_INTRPT_SELF, ev.code, -1); break;
        case EventKind::Procedure: call_procedure(p, ev.procedure, ev.argument, ev.code); break;
        case EventKind::Arrival: {
            InputPort& in = p.inputs[ev.stream];
            // The packet is queued and marked as waiting before the model runs, so the model can
            // take it from the stream during this very interrupt.
            ev.packet->place = PacketPlace::Input;
            in.push(ev.packet);
            ++in.received;
            invoke(p, PRIM_INTRPT_STRM, 0, ev.stream);
            break;
        }
    }
}

void Run::create_processes() {
    for (Process& p : procs_) {
        current_ = &p;
        type_ = -1;
        void* block = nullptr;
        // An init result of 0 means failure. The process then keeps created false, so
        // terminate_processes passes over it, and the processes after it are not created either.
        if (p.entry.init(&block) == 0) {
            report_error(fmt::format("process model \"{}\" could not create the process of {}", p.model, p.path));
            return;
        }
        p.block = block;
        p.created = true;
    }
}

void Run::terminate_processes() {
    for (Process& p : procs_) {
        if (!p.created) continue;
        current_ = &p;
        type_ = -1;
        SimI_Mod_State_Ptr = p.block;
        p.entry.terminate();
        p.created = false;
    }
    SimI_Mod_State_Ptr = nullptr;
    current_ = nullptr;
}

void Run::stop(RunStatus status) {
    // The first status other than Completed stays: an interruption after an error still ends as
    // Error.
    if (status_ == RunStatus::Completed) status_ = status;
    stopped_ = true;
}

void Run::check_progress() {
    const auto t = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(t - last_progress_).count() < opt_.progress_interval_s) return;
    last_progress_ = t;
    opt_.on_progress(
        RunOptions::Progress{now_, sc_.sim.duration, std::chrono::duration<double>(t - started_).count(), delivered_});
}

bool Run::interrupt_requested() {
    if (opt_.interrupt == nullptr || !opt_.interrupt->load(std::memory_order_relaxed)) return false;
    stop(RunStatus::Interrupted);
    error_lines_.push_back(fmt::format("interrupted at t={:.6f}", now_));
    return true;
}

void Run::check_pending_events() {
    const size_t pending = events_.pending();
    if (pending <= pending_events_bound) return;
    report_error(
        fmt::format("{} events are pending, more than the {} a run may hold: a delay near zero (an "
                    "interarrival, call or handover time) schedules events faster than time moves on",
                    pending, pending_events_bound));
}

// The id is taken at activation, so a scenario refused while being built
// uses none: the runs of a process are numbered 1, 2, 3, ...
void Run::activate() {
    // Tested before anything changes, so a refused activation leaves the run in progress as it
    // was.
    if (g_active_run != nullptr) throw std::logic_error("a run is already in progress");
    g_active_run = this;
    run_id_ = ++last_run_id;
    begin_support();
}

void Run::deactivate() {
    // Makes a second call harmless: execute deactivates on its way out and the destructor calls
    // this again. It also covers a run that was never activated.
    if (g_active_run != this) return;
    end_support();
    g_active_run = nullptr;
}

void Run::open_tool() { activate(); }
void Run::close_tool() { deactivate(); }

RunResults Run::execute() {
    // Deactivates the run however execute is left, also when setup_window throws. On a normal
    // return collect has finished by then.
    struct Active {
        Run* run;
        explicit Active(Run* r) : run(r) { r->activate(); }
        ~Active() { run->deactivate(); }
    } active(this);
    last_progress_ = std::chrono::steady_clock::now();

    const double duration = sc_.sim.duration;
    const bool progress = static_cast<bool>(opt_.on_progress);

    create_processes();
    // Kept apart from stopped_ because a begin-simulation interrupt may stop the run; the series
    // is still started then, but not after a failed creation.
    const bool set_up = !stopped_;
    if (set_up) setup_window();
    for (size_t i = 0; i < procs_.size() && !stopped_; ++i) invoke(procs_[i], PRIM_INTRPT_BEGSIM, 0, -1);
    if (set_up) start_series();

    double time;
    EventPayload ev;
    while (!stopped_) {
        if (interrupt_requested()) break;
        if (!events_.pop(duration, time, ev)) break;
        // Marks due at or before this event are passed while now_ still holds the earlier time and
        // before the event is dispatched, so an event exactly at the warm-up falls after it.
        if (time >= next_mark_) [[unlikely]] {
            pass_marks(time);
            if (stopped_) break;
        }
        now_ = time;
        dispatch(ev);
        // The clock and the number of pending events are read only every
        // 4096 events.
        if ((delivered_ & 4095) == 0) [[unlikely]] {
            if (progress) check_progress();
            check_pending_events();
        }
    }
    // A run that was not stopped ends at the full duration: with a last event at 7.2 s and a
    // duration of 10 s, now_ becomes 10. A stopped run keeps the time it had reached.
    if (!stopped_) now_ = duration;
    // The marks before the end, then the series' last row: the end state.
    while (next_mark_ < now_ && status_ != RunStatus::Interrupted) pass_marks(next_mark_);
    if (series_) take_sample(now_);
    if (!stopped_)
        for (size_t i = 0; i < procs_.size() && !stopped_; ++i) invoke(procs_[i], PRIM_INTRPT_ENDSIM, 0, -1);
    // Has to come before terminate_processes, which frees the blocks the counters are read from.
    freeze_counters();
    terminate_processes();
    return collect();
}

}  // namespace cellsim::core
