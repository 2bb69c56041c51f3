// DualQueueState: the state block of the dual-mode cell controller,
// UMTSandTARQ_queue. It is QueueState's fields (QUEUE_STATE_FIELDS) with
// the network type and the interference factor appended, so the cell
// controller core (which reaches the block as a QueueState) works on it
// unchanged.
#ifndef CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H
#define CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H

#include "cellctl/queue_state.h"

struct DualQueueState {
    QUEUE_STATE_FIELDS            // current_block and QueueState's ten variables
    // The two variables of the dual-mode cell controller. Nothing in this
    // library reads next_handover_time: it is only a named variable here.
    int Type_net;                 // "UMTS(0) ou TARQ (1)": 0 UMTS, any other value TARQ
    float Alpha;                  // "Alpha_OV_factor", read by both admission tests
};

// The block of the running dual-mode cell controller (the kernel's current
// block, also while a timer procedure runs).
inline DualQueueState* dual_queue_state(void) { return (DualQueueState*)SimI_Mod_State_Ptr; }

// The network type's one rule: 0 is UMTS; every other value (1, but also 2
// or -1) is TARQ, for the admission test and for the statistic names alike.
inline int dual_is_umts(int type_net) { return type_net == 0; }

#endif
