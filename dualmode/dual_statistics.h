// The dual-mode cell controller's end-of-run names: the values are the
// single-mode ones (cellctl/queue_statistics.h), written under the UMTS
// names when Type_net is 0 and under the TARQ names otherwise.
#ifndef CELLSIM_DUALMODE_DUAL_STATISTICS_H
#define CELLSIM_DUALMODE_DUAL_STATISTICS_H

#include "cellctl/cellctl_variant.h"

extern const char* const umts_queue_stat_names[QUEUE_STAT_COUNT];
extern const char* const dual_tarq_queue_stat_names[QUEUE_STAT_COUNT];

// The eleven names, in writing order, for a network type.
const char* const* dual_queue_stat_names(int type_net);

#endif
