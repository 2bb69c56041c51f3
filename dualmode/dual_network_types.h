// The dual-mode library's network types, as one table: the rule that picks
// a type from the "UMTS(0) ou TARQ (1)" attribute, its name, its admission
// test, its statistic names and its `cellsim capacity` test. The cell
// controller (dual_variants.cc, dual_statistics.cc), the library's capacity
// entry (capacity_entry.cc) and the capacity command (theory/
// admission_region.cc) all read it, so a new type is one more row here and
// its admission test.
//
// Plain data with no includes: the tools read it without the model code.
#ifndef CELLSIM_DUALMODE_DUAL_NETWORK_TYPES_H
#define CELLSIM_DUALMODE_DUAL_NETWORK_TYPES_H

// Which of the library's admission tests judges a cell (dual_admission_test.h).
enum class DualAdmission { Umts, Tarq };

inline constexpr int dual_stat_count = 11;  // QUEUE_STAT_COUNT of cellctl_variant.h

struct DualNetworkType {
    const char* name;  // "UMTS", "TARQ"
    int type_net;      // the attribute value that stands for it (the capacity entry's argument)
    DualAdmission admission;
    const char* const* stat_names;     // dual_stat_count names in writing order
    const char* capacity_test;         // `cellsim capacity --test` name
    const char* capacity_description;  // one line for people
};

// Row 7 is not parallel: the UMTS name lacks the " rate" the TARQ name has.
inline constexpr const char* dual_umts_stat_names[dual_stat_count] = {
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

inline constexpr const char* dual_tarq_stat_names[dual_stat_count] = {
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

inline constexpr DualNetworkType dual_network_types[] = {
    {"UMTS", 0, DualAdmission::Umts, dual_umts_stat_names, "umts",
     "dual-mode UMTS test: class-0 target 0.0546875, other 0.0203125, every pair of calls coupled by Alpha, "
     "noise scaled by each call's target"},
    {"TARQ", 1, DualAdmission::Tarq, dual_tarq_stat_names, "tarq-dual",
     "dual-mode TARQ test: class-0 target 0.0546875, other 0.0203125, coupling 0.1 within a class and Alpha "
     "across classes"},
};

// The type rule: 0 is UMTS; every other value (1, but also 2 or -1) is
// TARQ, for the admission test and the statistic names alike.
constexpr const DualNetworkType& dual_network_type(int type_net) { return dual_network_types[type_net == 0 ? 0 : 1]; }

#endif
