// TARQ_queue: the cell controller of TARQ_subnet-scenario1.
#include "cellctl/queue_model.h"

PM_PROCESS_MODEL(TARQ_queue, QueueState, queue_states<QueueState>, queue_svars, QUEUE_INITIAL_BLOCK, QUEUE_RESET_BLOCK);
