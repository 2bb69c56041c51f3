// The single-mode cell controller's end-of-run scalar names, in writing
// order. Plain data with no includes: the report reads them without the
// model code (the dual-mode names are in dualmode/dual_network_types.h).
#ifndef CELLSIM_CELLCTL_QUEUE_STAT_NAMES_H
#define CELLSIM_CELLCTL_QUEUE_STAT_NAMES_H

inline constexpr const char* tarq_queue_stat_names[11] = {
    "accepted users",
    "total_drop",
    "newcall_total",
    "newcall_drop",
    "total_handover",
    "handover_drop",
    "blockage",
    "handover_drop rate",
    "handoverdrop_active rate",
    "(handover drop/handover_total) rate",
    "(newcall drop/newcall total) rate",
};

#endif
