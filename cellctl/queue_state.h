// QueueState: the state-variable block of one cell controller process.
//
// The dual-mode cell controller's block begins with the same fields and
// appends its own, so the functions here work on either through
// queue_state().
#ifndef CELLSIM_CELLCTL_QUEUE_STATE_H
#define CELLSIM_CELLCTL_QUEUE_STATE_H

#include "cellctl/cell_users.h"
#include "dist/dist_handle.h"
#include "runtime/kernel.h"

// The fields, once for every block that begins with them: identical
// leading members of standard-layout structs lie at the same offsets, so
// such a block can be read as a QueueState.
#define QUEUE_STATE_FIELDS                                                                        \
    int current_block;             /* resume point (process-model runtime) */                     \
    int newcall_total;             /* +1 per arrival, +1 again per admitted new call */           \
    int newcall_drop;              /* new calls rejected by the admission test */                 \
    int handover_total;            /* +1 per handover timer fired, +1 per admitted handover */    \
    int handover_drop;             /* handovers rejected by the target cell */                    \
    StatHandle call_rcvd_hndl;     /* "queue.Calls Received (calls/sec)", never written */        \
    int grid_size;                 /* side of the grid, 1 .. 16 */                                \
    int cell_nb;                   /* grid_size * grid_size */                                    \
    int unknown_drop;              /* calls lost outside an admission decision */                 \
    DistHandle* handover_time_ptr; /* "Handover Time" */                                          \
    double next_handover_time;     /* only printed by the single-mode put_paket; 0.0 from init */ \
    /* Per cell, for the kernel's per-cell series (read by name, never for a decision): */        \
    int cell_newcall_drops[CELL_USERS_SIZE];  /* newcall_drop of the new calls drawn there */     \
    int cell_handover_drops[CELL_USERS_SIZE]; /* handover_drop of the handovers into it */        \
    int cell_other_calls[CELL_USERS_SIZE];    /* calls of service != 0 in its subqueue */

struct QueueState {
    QUEUE_STATE_FIELDS
};

// The block of the running cell controller (the kernel's current block,
// also while a timer procedure runs).
inline QueueState* queue_state(void) { return (QueueState*)SimI_Mod_State_Ptr; }

#endif
