// TARQand_source: the call source of UMTSandTARQ_subnet-scenario1, the
// source's states and block under this library's model name and table.
#include "dualmode/dual_variants.h"
#include "source/source_model.h"

PM_PROCESS_MODEL(TARQand_source, SourceState, source_states<&dual_source_variant>, source_svars, 0, 0);
