// TARQand_source: the call source of UMTSandTARQ_subnet-scenario1, the
// source's states and block under this library's model name.
#include "source/source_model.h"

PM_PROCESS_MODEL(TARQand_source, SourceState, source_states, source_svars, 0, 0);
