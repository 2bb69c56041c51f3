// Scheduling self and procedure interrupts for the running process.
#include <cmath>

#include <fmt/core.h>

#include "core/run.h"
#include "random/distribution.h"

namespace cellsim::core {

// Reached through refuse_time when a process schedules at exactly now_. The count belongs to the
// process and starts again at its first such request at a new time. Requests 1 to 100000 at one
// instant pass; the next is reported as an error and refused.
bool Run::count_same_instant(const char* what) {
    Process& p = *current_;
    if (p.same_instant_time != now_) {
        p.same_instant_time = now_;
        p.same_instant_count = 0;
    }
    if (++p.same_instant_count <= same_instant_bound) return true;
    std::string cause;
    if (p.still_draw != nullptr)
        cause = fmt::format("; its last delay that does not move time on was drawn from \"{} ({:g}, {:g})\"",
                            random::distribution_name(*p.still_draw), p.still_draw->a, p.still_draw->b);
    report_error(fmt::format("{} scheduled by {} at the current time {} more than {} times: time does not advance{}",
                             what, p.path, now_, same_instant_bound, cause));
    return false;
}

// Despite its name this returns true for a time equal to now_ within the bound. The null test
// comes first because the other branches read current_. A nan differs from now_ and needs its own
// test, or the last message would call it earlier than the current time.
bool Run::refuse_time(double time, const char* what) {
    if (current_ == nullptr) {
        report_error(fmt::format("{} scheduled outside a process", what));
        return false;
    }
    if (time == now_) return count_same_instant(what);
    if (std::isnan(time)) {
        report_error(fmt::format("{} scheduled by {} at an undefined time (nan)", what, current_->path));
        return false;
    }
    report_error(fmt::format("{} scheduled at {} by {}, before the current time {}", what, time, current_->path, now_));
    return false;
}

EventHandle Run::schedule_call(double time, int code, PrimProcedure proc, void* arg) {
    // Tested before check_time, so a null procedure does not add to the same-instant count.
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
