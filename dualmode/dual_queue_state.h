// DualQueueState: the state block of the dual-mode cell controller,
// UMTSandTARQ_queue: the cell controller core's variables (QueueFields)
// and the network type and interference factor of this library.
#ifndef CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H
#define CELLSIM_DUALMODE_DUAL_QUEUE_STATE_H

#include "cellctl/queue_state.h"

struct DualQueueState {
    int current_block;  // resume point (process-model runtime)
    QueueFields queue;  // the core's variables and per-cell tables; nothing in this library
                        // reads next_handover_time: it is only a named variable
    int Type_net;       // "UMTS(0) ou TARQ (1)": the type by dual_network_type()
    float Alpha;        // "Alpha_OV_factor", read by both admission tests
};

// The block of the running dual-mode cell controller (the kernel's current
// block, also while a timer procedure runs).
inline DualQueueState* dual_queue_state(void) { return (DualQueueState*)SimI_Mod_State_Ptr; }

#endif
