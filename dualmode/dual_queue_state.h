// DualQueueState: the state block of the dual-mode cell controller,
// UMTSandTARQ_queue. It is QueueState's block with the network type and
// the interference factor appended, so the cell controller core (which
// reaches the block as a QueueState) works on it unchanged.
#ifndef CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H
#define CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H

#include <stddef.h>

#include "cellctl/queue_state.h"

struct DualQueueState {
    int current_block;            // resume point (process-model runtime)
    // QueueState's ten variables, in its order (checked below).
    int newcall_total;
    int newcall_drop;
    int handover_total;
    int handover_drop;
    StatHandle call_rcvd_hndl;
    int grid_size;
    int cell_nb;
    int unknown_drop;
    DistHandle* handover_time_ptr;
    double next_handover_time;    // not even printed in this library
    // The two variables of the dual-mode cell controller.
    int Type_net;                 // "UMTS(0) ou TARQ (1)": 0 UMTS, any other value TARQ
    float Alpha;                  // "Alpha_OV_factor", read by both admission tests
};

// The shared functions read the block through QueueState: the common part
// must lie exactly where QueueState has it.
#define DUAL_SAME_OFFSET(field) static_assert(offsetof(DualQueueState, field) == offsetof(QueueState, field), #field)
DUAL_SAME_OFFSET(current_block);
DUAL_SAME_OFFSET(newcall_total);
DUAL_SAME_OFFSET(newcall_drop);
DUAL_SAME_OFFSET(handover_total);
DUAL_SAME_OFFSET(handover_drop);
DUAL_SAME_OFFSET(call_rcvd_hndl);
DUAL_SAME_OFFSET(grid_size);
DUAL_SAME_OFFSET(cell_nb);
DUAL_SAME_OFFSET(unknown_drop);
DUAL_SAME_OFFSET(handover_time_ptr);
DUAL_SAME_OFFSET(next_handover_time);
#undef DUAL_SAME_OFFSET
static_assert(offsetof(DualQueueState, Type_net) >= sizeof(QueueState), "the added variables follow QueueState's");

// The block of the running dual-mode cell controller (the kernel's current
// block, also while a timer procedure runs).
inline DualQueueState* dual_queue_state(void) { return (DualQueueState*)SimI_Mod_State_Ptr; }

// The network type's one rule: 0 is UMTS; every other value (1, but also 2
// or -1) is TARQ, for the admission test and for the statistic names alike.
inline int dual_is_umts(int type_net) { return type_net == 0; }

#endif
