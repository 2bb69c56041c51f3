/*
 * Serves the statistic names of a network type, their count checked at compile time.
 */
#include "dualmode/dual_statistics.h"

#include "dualmode/dual_network_types.h"

static_assert(dual_stat_count == QUEUE_STAT_COUNT);

const char* const* dual_queue_stat_names(int type_net) { return dual_network_type(type_net).stat_names; }
