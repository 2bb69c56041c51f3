// TARQ_source: the call source of TARQ_subnet-scenario1.
#include "source/source_model.h"

PM_PROCESS_MODEL(TARQ_source, SourceState, source_states, source_svars, 0, 0);
