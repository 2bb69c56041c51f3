// UMTSandTARQ_queue: the cell controller of UMTSandTARQ_subnet-scenario1,
// the cell controller's states over the dual-mode block, whose svar
// answers QueueState's names and the two added ones.
#include "cellctl/queue_model.h"
#include "dualmode/dual_queue_state.h"

namespace {
constexpr PmSvar dual_queue_svars[] = {
    QUEUE_STATE_SVARS,
    PM_SVAR(DualQueueState, Type_net),
    PM_SVAR(DualQueueState, Alpha),
};
}  // namespace

PM_PROCESS_MODEL(UMTSandTARQ_queue, DualQueueState, queue_states<DualQueueState>, dual_queue_svars, QUEUE_INITIAL_BLOCK,
                 QUEUE_RESET_BLOCK);
