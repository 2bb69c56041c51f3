// The cell controller's states and transitions, for any state block that
// begins with QueueState's fields (the dual-mode block appends its own).
// A library's model file names the model over them:
//   PM_PROCESS_MODEL(TARQ_queue, QueueState, queue_states<QueueState>,
//                    queue_svars, QUEUE_INITIAL_BLOCK, QUEUE_RESET_BLOCK);
#ifndef CELLSIM_CELLCTL_QUEUE_MODEL_H
#define CELLSIM_CELLCTL_QUEUE_MODEL_H

#include "cellctl/queue_executives.h"
#include "cellctl/queue_state.h"
#include "runtime/process_model.h"

enum { QUEUE_ST_DRING, QUEUE_ST_SIMUL, QUEUE_ST_INIT, QUEUE_ST_STOP };
#define QUEUE_INITIAL_BLOCK (2 * QUEUE_ST_INIT)   // enter block of init
#define QUEUE_RESET_BLOCK   (2 * QUEUE_ST_SIMUL)  // enter block of simul

template <class Block>
void queue_init_exec(Block*) {
    queue_init_enter();
}
template <class Block>
void queue_new_call_exec(Block*) {
    queue_new_call_enter();
}
template <class Block>
void queue_end_of_run_exec(Block*) {
    queue_end_of_run_enter();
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

template <class Block>
inline constexpr PmState<Block> queue_states[] = {
    {"dring", PM_FORCED, queue_new_call_exec<Block>, nullptr, queue_to_simul<Block>},
    {"simul", PM_UNFORCED, nullptr, nullptr, queue_simul_out<Block>},
    {"init", PM_FORCED, queue_init_exec<Block>, nullptr, queue_to_simul<Block>},
    {"stop", PM_FORCED, queue_end_of_run_exec<Block>, nullptr, queue_to_simul<Block>},
};

// The state variables, at their QueueState offsets (the same in any block
// that begins with QueueState's fields): the ten counters and settings, then
// the three per-cell tables.
#define QUEUE_STATE_SVARS                                                                                        \
    PM_SVAR(QueueState, newcall_total), PM_SVAR(QueueState, newcall_drop), PM_SVAR(QueueState, handover_total),  \
        PM_SVAR(QueueState, handover_drop), PM_SVAR(QueueState, call_rcvd_hndl), PM_SVAR(QueueState, grid_size), \
        PM_SVAR(QueueState, cell_nb), PM_SVAR(QueueState, unknown_drop), PM_SVAR(QueueState, handover_time_ptr), \
        PM_SVAR(QueueState, next_handover_time), PM_SVAR(QueueState, cell_newcall_drops),                        \
        PM_SVAR(QueueState, cell_handover_drops), PM_SVAR(QueueState, cell_other_calls)

inline constexpr PmSvar queue_svars[] = {QUEUE_STATE_SVARS};

#endif
