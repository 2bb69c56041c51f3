// The TARQ_subnet-scenario1 cell controller's variant: the single-mode
// admission test, its console lines and statistic names.
#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"
#include "cellctl/queue_statistics.h"
#include "cellctl/tarq/tarq_variant.h"

namespace {
QueueFields* tarq_queue_fields(void* block) { return &((QueueState*)block)->queue; }

const char* const* tarq_stat_names(const void*) { return tarq_queue_stat_names; }

// This model reads no further attributes; the initialisation hook is where
// a run begins, so the decision memo starts empty in every run.
void tarq_queue_init_run(void*, ObjId) { admission_memo_reset(); }
}  // namespace

const CellctlVariant tarq_cellctl_variant = {
    tarq_queue_fields,                                   // fields
    tarq_queue_init_run,                                 // read_extra_attributes
    1,                                                   // reset_all_cell_users
    " initilization_velmor_1",                           // init_line
    " dring_velmor2",                                    // dring_line
    nullptr,                                             // dring_cell_format
    cell_admit,                                          // admit
    0,                                                   // decides_by_distance
    nullptr,                                             // put_paket_first_line
    "call_remain: %d, nht: %d, next_handover_time: %f",  // put_paket_format
    nullptr,                                             // handover_first_line
    nullptr,                                             // handover_code_format
    nullptr,                                             // handover_moved_format
    tarq_stat_names,                                     // stat_names
};
