// TARQ_queue: the cell controller of TARQ_subnet-scenario1.
#include "cellctl/queue_model.h"
#include "cellctl/tarq/tarq_variant.h"

namespace {
constexpr PmSvar tarq_queue_svars[] = {QUEUE_STATE_SVARS(QueueState)};
// The variant's address is a template argument, so this state table is an instantiation of its
// own; the reference binds to it without a copy.
constexpr auto& tarq_queue_states = queue_states<QueueState, &tarq_cellctl_variant>;
}  // namespace

PM_PROCESS_MODEL(TARQ_queue, QueueState, tarq_queue_states, tarq_queue_svars, QUEUE_INITIAL_BLOCK, QUEUE_RESET_BLOCK);
