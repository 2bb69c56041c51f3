// What the dual-mode library does differently from TARQ_subnet-scenario1,
// all in one place: its two tables, passed to its process models.
// Everything else is the call source and cell controller cores of source/
// and cellctl/, compiled into this library.
//
// Call source (TARQand_source, same states and block as TARQ_source):
//   service 1 when the draw on [0, 10) exceeds 3.0 (not 4.0); the draw is
//   printed; "distance" is a draw on [0, 990) plus 10.0, printed, then
//   rounded to single precision; the fields are set in the order remain,
//   service, distance.
// Cell controller (UMTSandTARQ_queue, block DualQueueState):
//   two more attributes, "UMTS(0) ou TARQ (1)" and "Alpha_OV_factor"; only
//   the cell_users entries of the grid are reset; other console lines; the
//   admission test of new calls and handovers chosen by Type_net; the
//   statistic names chosen by Type_net.
#include <math.h>
#include <stdio.h>

#include "dualmode/dual_variants.h"

#include "dualmode/dual_admission_test.h"
#include "dualmode/dual_network_types.h"
#include "dualmode/dual_queue_state.h"
#include "dualmode/dual_statistics.h"

const SourceVariant dual_source_variant = {
    3.0,                           // service_threshold
    990.0,                         // distance_span
    1,                             // distance_single_precision
    1,                             // service_before_distance
    "service outcome(serv) %e\n",  // service_format
    "dist=%e\n",                   // distance_format
};

namespace {

// Read after "Network Grid Size" and "Handover Time", before the
// handover-time distribution is loaded. A non-finite Alpha would reject
// or accept every cell without a word: it ends the run, naming it.
QueueFields* dual_queue_fields(void* block) { return &((DualQueueState*)block)->queue; }

void read_network_attributes(void* block, ObjId own_id) {
    DualQueueState* d = (DualQueueState*)block;
    prim_ima_obj_attr_get(own_id, "UMTS(0) ou TARQ (1)", &d->Type_net);
    prim_ima_obj_attr_get(own_id, "Alpha_OV_factor", &d->Alpha);
    if (!isfinite(d->Alpha)) {
        char line[96];
        snprintf(line, sizeof line, "\"Alpha_OV_factor\" is %g: the interference factor must be a finite number",
                 (double)d->Alpha);
        prim_sim_end(line, nullptr, nullptr, nullptr);
    }
}

int admit_by_network_type(int cell) {
    switch (dual_network_type(dual_queue_state()->Type_net).admission) {
        case DualAdmission::Umts: return cell_admit_umts(cell);
        case DualAdmission::Tarq: return cell_admit_tarq(cell);
    }
    return 0;
}

const char* const* stat_names_by_network_type(const void* block) {
    return dual_queue_stat_names(((const DualQueueState*)block)->Type_net);
}

}  // namespace

const CellctlVariant dual_cellctl_variant = {
    dual_queue_fields,                  // fields
    read_network_attributes,            // read_extra_attributes
    0,                                  // reset_all_cell_users: entries 0 .. cell_nb - 1
    nullptr,                            // init_line: nothing printed at initialisation
    " dring_velmor\n",                  // dring_line
    "queue.dring=%d\n",                 // dring_cell_format
    admit_by_network_type,              // admit
    1,                                  // decides_by_distance
    " put_paket function \n",           // put_paket_first_line
    "call_remain: %d, nht: %d\n",       // put_paket_format (next_handover_time not shown)
    "process_handover\n",               // handover_first_line
    "queue=%d,\t code=%d, pkid=%d\n",   // handover_code_format
    "queue=%d,\t pkptr=%0x pkid=%d\n",  // handover_moved_format: the handle's low 32 bits
    stat_names_by_network_type,         // stat_names
};
