// The cell controller's states and transitions over a library's state
// block (a `QueueFields queue` member holds the core's variables) and its
// variant (cellctl_variant.h), which the executives receive. A library's
// model file names the model over them:
//   PM_PROCESS_MODEL(TARQ_queue, QueueState, tarq_queue_states,
//                    tarq_queue_svars, QUEUE_INITIAL_BLOCK, QUEUE_RESET_BLOCK);
// with tarq_queue_states = queue_states<QueueState, &tarq_cellctl_variant>.
#ifndef CELLSIM_CELLCTL_QUEUE_MODEL_H
#define CELLSIM_CELLCTL_QUEUE_MODEL_H

#include <stddef.h>

#include "cellctl/cellctl_variant.h"
#include "cellctl/queue_executives.h"
#include "cellctl/queue_state.h"
#include "runtime/process_model.h"

enum { QUEUE_ST_DRING, QUEUE_ST_SIMUL, QUEUE_ST_INIT, QUEUE_ST_STOP };
#define QUEUE_INITIAL_BLOCK (2 * QUEUE_ST_INIT)   // enter block of init
#define QUEUE_RESET_BLOCK   (2 * QUEUE_ST_SIMUL)  // enter block of simul

template <class Block, const CellctlVariant* V>
void queue_init_exec(Block*) {
    queue_init_enter(*V);
}
template <class Block, const CellctlVariant* V>
void queue_new_call_exec(Block*) {
    queue_new_call_enter(*V);
}
template <class Block, const CellctlVariant* V>
void queue_end_of_run_exec(Block*) {
    queue_end_of_run_enter(*V);
}
template <class Block>
bool queue_new_call_pred(Block*) {
    return queue_new_call_cond();
}
template <class Block>
bool queue_end_sim_pred(Block*) {
    return queue_end_sim_cond();
}

template <class Block>
inline constexpr PmTransition<Block> queue_to_simul[] = {
    {"default", nullptr, "", nullptr, QUEUE_ST_SIMUL},
};
template <class Block>
inline constexpr PmTransition<Block> queue_simul_out[] = {
    {"NEW_CALL", queue_new_call_pred<Block>, "", nullptr, QUEUE_ST_DRING},
    {"END_SIM", queue_end_sim_pred<Block>, "", nullptr, QUEUE_ST_STOP},
    {"default", nullptr, "", nullptr, QUEUE_ST_SIMUL},
};

template <class Block, const CellctlVariant* V>
inline constexpr PmState<Block> queue_states[] = {
    {"dring", PM_FORCED, queue_new_call_exec<Block, V>, nullptr, queue_to_simul<Block>},
    {"simul", PM_UNFORCED, nullptr, nullptr, queue_simul_out<Block>},
    {"init", PM_FORCED, queue_init_exec<Block, V>, nullptr, queue_to_simul<Block>},
    {"stop", PM_FORCED, queue_end_of_run_exec<Block, V>, nullptr, queue_to_simul<Block>},
};

// The core's state variables by their names (the ten counters and
// settings, then the three per-cell tables), in any block whose `queue`
// member holds them.
#define QUEUE_SVAR(Block, field) \
    PmSvar { #field, offsetof(Block, queue.field) }
#define QUEUE_STATE_SVARS(Block)                                                                           \
    QUEUE_SVAR(Block, newcall_total), QUEUE_SVAR(Block, newcall_drop), QUEUE_SVAR(Block, handover_total),  \
        QUEUE_SVAR(Block, handover_drop), QUEUE_SVAR(Block, call_rcvd_hndl), QUEUE_SVAR(Block, grid_size), \
        QUEUE_SVAR(Block, cell_nb), QUEUE_SVAR(Block, unknown_drop), QUEUE_SVAR(Block, handover_time_ptr), \
        QUEUE_SVAR(Block, next_handover_time), QUEUE_SVAR(Block, cell_newcall_drops),                      \
        QUEUE_SVAR(Block, cell_handover_drops), QUEUE_SVAR(Block, cell_other_calls)

#endif
