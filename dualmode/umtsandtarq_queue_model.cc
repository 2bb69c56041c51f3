// UMTSandTARQ_queue: the cell controller of UMTSandTARQ_subnet-scenario1,
// the cell controller's states over the dual-mode block and table, whose
// svar answers the core's names and the two added ones.
#include "cellctl/queue_model.h"
#include "dualmode/dual_queue_state.h"
#include "dualmode/dual_variants.h"

namespace {
constexpr PmSvar dual_queue_svars[] = {
    QUEUE_STATE_SVARS(DualQueueState),
    PM_SVAR(DualQueueState, Type_net),
    PM_SVAR(DualQueueState, Alpha),
};
constexpr auto& dual_queue_states = queue_states<DualQueueState, &dual_cellctl_variant>;
}  // namespace

PM_PROCESS_MODEL(UMTSandTARQ_queue, DualQueueState, dual_queue_states, dual_queue_svars, QUEUE_INITIAL_BLOCK,
                 QUEUE_RESET_BLOCK);
