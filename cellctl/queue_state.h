// The cell controller core's variables (QueueFields), held in each
// library's state block: TARQ_queue's QueueState here, UMTSandTARQ_queue's
// DualQueueState (dualmode/dual_queue_state.h). The core reaches them
// through its library's variant (CellctlVariant::fields).
#ifndef CELLSIM_CELLCTL_QUEUE_STATE_H
#define CELLSIM_CELLCTL_QUEUE_STATE_H

#include "cellctl/cell_users.h"
#include "dist/dist_handle.h"
#include "runtime/kernel.h"

struct QueueFields {
    int newcall_total;              // +1 per arrival, +1 again per admitted new call
    int newcall_drop;               // new calls rejected by the admission test
    int handover_total;             // +1 per handover timer fired, +1 per admitted handover
    int handover_drop;              // handovers rejected by the target cell
    StatHandle call_rcvd_hndl;      // "queue.Calls Received (calls/sec)", never written
    int grid_size;                  // side of the grid, 1 .. 16
    int cell_nb;                    // grid_size * grid_size
    int unknown_drop;               // calls lost outside an admission decision
    DistHandle* handover_time_ptr;  // "Handover Time"
    double next_handover_time;      // only printed by the single-mode put_paket; 0.0 from init
    // Per cell, for the kernel's per-cell series (read by name, never for a decision):
    int cell_newcall_drops[CELL_USERS_SIZE];   // newcall_drop of the new calls drawn there
    int cell_handover_drops[CELL_USERS_SIZE];  // handover_drop of the handovers into it
    int cell_other_calls[CELL_USERS_SIZE];     // calls of service != 0 in its subqueue
};

// TARQ_queue's state block.
struct QueueState {
    int current_block;  // resume point (process-model runtime)
    QueueFields queue;
};

#endif
