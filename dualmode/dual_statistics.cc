#include "dualmode/dual_statistics.h"

#include "dualmode/dual_queue_state.h"

// Row 7 is not parallel: the UMTS name lacks the " rate" the TARQ name has.
const char* const umts_queue_stat_names[QUEUE_STAT_COUNT] = {
    "accepted users(UMTS)",
    "total_drop(UMTS)",
    "newcall_total(UMTS)",
    "newcall_drop(UMTS)",
    "total_handover(UMTS)",
    "handover_drop(UMTS)",
    "drop/newcall_total(UMTS)",
    "hand_drop/drop_total rate(UMTS)",
    "hand_drop/existed user rate(UMTS)",
    "(handover drop/handover_total) rate(UMTS)",
    "(newcall drop/newcall total) rate(UMTS)",
};

const char* const dual_tarq_queue_stat_names[QUEUE_STAT_COUNT] = {
    "accepted users(TARQ)",
    "total_drop(TARQ)",
    "newcall_total(TARQ)",
    "newcall_drop(TARQ)",
    "total_handover(TARQ)",
    "handover_drop(TARQ)",
    "drop/newcall_total rate(TARQ)",
    "hand_drop/drop_total rate(TARQ)",
    "hand_drop/existed user rate(TARQ)",
    "(handover drop/handover_total) rate(TARQ)",
    "(newcall drop/newcall total) rate(TARQ)",
};

const char* const* dual_queue_stat_names(int type_net) {
    return dual_is_umts(type_net) ? umts_queue_stat_names : dual_tarq_queue_stat_names;
}
