// DualQueueState: the state block of the dual-mode cell controller,
// UMTSandTARQ_queue. It is QueueState's fields (QUEUE_STATE_FIELDS) with
// the network type and the interference factor appended, so the cell
// controller core (which reaches the block as a QueueState) works on it
// unchanged.
#ifndef CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H
#define CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H

#include "cellctl/queue_state.h"

struct DualQueueState {
    QUEUE_STATE_FIELDS  // current_block, QueueState's ten variables and its per-cell tables
    // The two variables of the dual-mode cell controller. Nothing in this
    // library reads next_handover_time: it is only a named variable here.
    int Type_net;  // "UMTS(0) ou TARQ (1)": the type by dual_network_type()
    float Alpha;   // "Alpha_OV_factor", read by both admission tests
};

// The block of the running dual-mode cell controller (the kernel's current
// block, also while a timer procedure runs).
inline DualQueueState* dual_queue_state(void) { return (DualQueueState*)SimI_Mod_State_Ptr; }

#endif
