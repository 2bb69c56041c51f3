// What differs between the cell controllers of the two libraries.
//
// Everything in cellctl/ takes its variable parts from `cellctl_variant`,
// which each library defines exactly once: tarq/tarq_variant.cc for
// TARQ_subnet-scenario1. The dual-mode library links the same cellctl core
// (cellsim_cellctl_core) with a definition of its own; its state block
// begins with QueueState's fields (QUEUE_STATE_FIELDS), so the shared
// functions work on it unchanged.
#ifndef CELLSIM_CELLCTL_CELLCTL_VARIANT_H
#define CELLSIM_CELLCTL_CELLCTL_VARIANT_H

#include "cellctl/queue_state.h"

#define QUEUE_STAT_COUNT 11

// Texts are printed with printf as they stand; a null text prints nothing.
// A format may use fewer of the values passed than it is given (the rest
// are ignored, as printf allows).
struct CellctlVariant {
    // Initialisation. Called after "Handover Time" is read and before it
    // is loaded: reads any further attributes of the model. Null: none.
    void (*read_extra_attributes)(QueueState* s, ObjId own_id);
    int reset_all_cell_users;  // 1: all 256 entries; 0: those below cell_nb
    const char* init_line;     // after registering the statistic

    // New call.
    const char* dring_line;         // after the packet is taken
    const char* dring_cell_format;  // with the drawn cell (int)

    // The admission test of a new call and of a handover: 1 accept, 0 reject.
    int (*admit)(int cell);
    int decides_by_distance;  // 1: admit reads each call's "distance"

    // put_paket.
    const char* put_paket_first_line;  // on entry
    const char* put_paket_format;      // with remain, nht (ints), next_handover_time (double)

    // process_handover.
    const char* handover_first_line;    // on entry
    const char* handover_code_format;   // with the old cell, the timer's code, the packet id (ints)
    const char* handover_moved_format;  // with the new cell, the packet handle (unsigned), the id

    // End of run: the eleven scalar names in writing order.
    const char* const* (*stat_names)(const QueueState* s);
};

extern const CellctlVariant cellctl_variant;

#endif
