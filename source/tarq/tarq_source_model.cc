// TARQ_source: the call source of TARQ_subnet-scenario1.
#include "source/source_model.h"
#include "source/tarq/tarq_source_variant.h"

PM_PROCESS_MODEL(TARQ_source, SourceState, source_states<&tarq_source_variant>, source_svars, 0, 0);
