// What differs between the cell controllers of the two libraries: one
// table per library (tarq_cellctl_variant in tarq/tarq_variant.cc,
// dual_cellctl_variant in dualmode/dual_variants.cc), passed to the states
// of its process model (queue_model.h). The executives hand it down; a
// call's timer carries it (CallTimerRec), so the timer procedures use the
// table of the controller that armed them.
#ifndef CELLSIM_CELLCTL_CELLCTL_VARIANT_H
#define CELLSIM_CELLCTL_CELLCTL_VARIANT_H

#include "cellctl/queue_state.h"

#define QUEUE_STAT_COUNT 11

// Texts are printed with printf as they stand; a null text prints nothing.
// A format may use fewer of the values passed than it is given (the rest
// are ignored, as printf allows).
struct CellctlVariant {
    // The core's variables in the library's state block.
    QueueFields* (*fields)(void* block);

    // Initialisation. Called after "Handover Time" is read and before it
    // is loaded: reads any further attributes of the model into its block.
    // Null: none.
    void (*read_extra_attributes)(void* block, ObjId own_id);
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
    const char* const* (*stat_names)(const void* block);
};

// The core's variables of the running cell controller (the kernel's
// current block, also while a timer procedure runs).
inline QueueFields* queue_fields(const CellctlVariant& v) { return v.fields(SimI_Mod_State_Ptr); }

#endif
