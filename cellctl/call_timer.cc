/*
 * Turns a call's remaining seconds and a drawn handover time into one timer.
 */
#include "cellctl/call_timer.h"

#include "runtime/whole_seconds.h"

CallTimerPlan plan_call_timer(int remain, double drawn_handover_time) {
    const int nht = whole_seconds(drawn_handover_time);
    CallTimerPlan plan;
    // Strict, so a tie is a handover: 5 against 5.9 leaves 0.
    if (remain < nht) {
        plan.ends = 1;
        plan.delay = remain;
        plan.remain_after = 0;
    } else {
        plan.ends = 0;
        plan.delay = nht;
        plan.remain_after = remain - nht;
    }
    return plan;
}
