// Scheduling self and procedure interrupts for the running process.
#include <cmath>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

// The common case in one comparison (NaN fails it too); the reasons are
// sorted out apart, off the path of every scheduling.
inline bool Run::check_time(double time, const char* what) {
    if (current_ != nullptr && time >= now_) [[likely]]
        return true;
    return refuse_time(time, what);
}

bool Run::refuse_time(double time, const char* what) {
    if (current_ == nullptr) {
        report_error(fmt::format("{} scheduled outside a process", what));
        return false;
    }
    if (std::isnan(time)) {
        report_error(fmt::format("{} scheduled by {} at an undefined time (nan)", what, current_->path));
        return false;
    }
    report_error(fmt::format("{} scheduled at {} by {}, before the current time {}", what, time, current_->path, now_));
    return false;
}

EventHandle Run::schedule_self(double time, int code) {
    if (!check_time(time, "self interrupt")) return EventHandle{-1, 0};
    EventPayload ev;
    ev.kind = EventKind::Self;
    ev.process = current_->index;
    ev.code = code;
    return events_.schedule(time, ev);
}

EventHandle Run::schedule_call(double time, int code, PrimProcedure proc, void* arg) {
    if (proc == nullptr) {
        report_error("procedure interrupt scheduled with a null procedure");
        return EventHandle{-1, 0};
    }
    if (!check_time(time, "procedure interrupt")) return EventHandle{-1, 0};
    EventPayload ev;
    ev.kind = EventKind::Procedure;
    ev.process = current_->index;
    ev.code = code;
    ev.procedure = proc;
    ev.argument = arg;
    return events_.schedule(time, ev);
}

}  // namespace cellsim::core
