// The dual-mode cell controller's end-of-run names: the values are the
// single-mode ones (cellctl/queue_statistics.h), written under the names of
// the network type (dual_network_types.h).
#ifndef CELLSIM_DUALMODE_DUAL_STATISTICS_H
#define CELLSIM_DUALMODE_DUAL_STATISTICS_H

#include "cellctl/cellctl_variant.h"

// The eleven names, in writing order, for a network type.
const char* const* dual_queue_stat_names(int type_net);

#endif
