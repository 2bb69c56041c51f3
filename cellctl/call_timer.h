// The one timer a call carries while it sits in a cell: its end, when the
// remaining duration runs out before the next handover, else that handover.
#ifndef CELLSIM_CELLCTL_CALL_TIMER_H
#define CELLSIM_CELLCTL_CALL_TIMER_H

// Travels with a scheduled timer; created by put_paket, released by the
// timer procedure on every path.
struct CellctlVariant;

struct CallTimerRec {
    int cell;                       // cell (and subqueue) holding the call when the timer was armed
    int pkid;                       // the call packet's identifier
    const CellctlVariant* variant;  // the arming controller's library table
};

struct CallTimerPlan {
    int ends;          // 1: end of call; 0: handover
    int delay;         // whole seconds from now to the timer
    int remain_after;  // the call's "remain" once the timer fires
};

// The timer for a call with `remain` seconds left and a drawn time to its
// next handover (whole_seconds: truncated, a draw below 1 hands over now,
// one past the range of int never comes).
CallTimerPlan plan_call_timer(int remain, double drawn_handover_time);

#endif
