/*
 * Does the work of the cell controller's states: init prepares a run, an arrival is placed in a
 * cell and judged, and the end of the simulation writes the results. The three state functions
 * receive a CellctlVariant, whose flags and hooks supply what differs between libraries, and reach
 * the shared counters through queue_fields. Init has to run first, because an arrival draws its
 * cell from cell_nb and adds to counters that init zeroes.
 */
#include "cellctl/queue_executives.h"

#include <stdio.h>

#include "cellctl/call_bookkeeping.h"
#include "cellctl/cell_calls.h"
#include "cellctl/cell_users.h"
#include "cellctl/cellctl_variant.h"
#include "cellctl/neighbour_rng.h"
#include "cellctl/queue_state.h"
#include "cellctl/queue_statistics.h"
#include "dist/dist.h"

// 1 and 16 pass through unchanged, while 0, -2 and 17 all become 3.
int queue_grid_size(int attribute_value) { return (attribute_value < 1 || attribute_value > 16) ? 3 : attribute_value; }

void queue_init_enter(const CellctlVariant& v) {
    QueueFields* s = queue_fields(v);
    const ObjId own_id = prim_id_self();
    char handover_text[QUEUE_ATTR_TEXT_SIZE] = "";
    prim_ima_obj_attr_get(own_id, "Network Grid Size", &s->grid_size);
    prim_ima_obj_attr_get(own_id, "Handover Time", handover_text);
    if (v.read_extra_attributes) v.read_extra_attributes(SimI_Mod_State_Ptr, own_id);
    s->handover_time_ptr = oms_dist_load_from_string(handover_text);
    // Kept for the message below, because the next line may replace the value: an attribute of 20
    // is reported as 20 with its 3 x 3 cells.
    const int grid_attribute = s->grid_size;
    s->grid_size = queue_grid_size(s->grid_size);
    s->cell_nb = s->grid_size * s->grid_size;
    // Cell i keeps its calls in subqueue i: a missing one would fail only
    // when a call happens to land there, so the run ends here instead.
    const int subqueues = prim_subq_count();
    if (subqueues < s->cell_nb) {
        char line[160];
        snprintf(
            line, sizeof line,
            "\"Network Grid Size\" is %d: its %d x %d cells need %d subqueues, one per cell, and the module has %d",
            grid_attribute, s->grid_size, s->grid_size, s->cell_nb, subqueues);
        prim_sim_end(line, nullptr, nullptr, nullptr);
    }
    // Without the flag only the grid's own cells are cleared, so on a 3 x 3 grid the entries from
    // 9 upward keep their values.
    const int reset = v.reset_all_cell_users ? CELL_USERS_SIZE : s->cell_nb;
    for (int c = 0; c < reset; c++) cell_users[c] = 0;
    cell_calls_reset(CELL_USERS_SIZE, v.decides_by_distance, s->cell_other_calls);
    s->newcall_total = 0;
    s->newcall_drop = 0;
    s->handover_total = 0;
    s->handover_drop = 0;
    s->unknown_drop = 0;
    for (int c = 0; c < CELL_USERS_SIZE; c++) {
        s->cell_newcall_drops[c] = 0;
        s->cell_handover_drops[c] = 0;
        s->cell_other_calls[c] = 0;
    }
    s->next_handover_time = 0.0;
    s->call_rcvd_hndl = prim_stat_reg("queue.Calls Received (calls/sec)", -1, 0);
    if (v.init_line) printf("%s", v.init_line);
    neighbour_rng_seed_for_run();
}

void queue_new_call_enter(const CellctlVariant& v) {
    QueueFields* s = queue_fields(v);
    Packet pk = prim_pk_get(prim_intrpt_strm());
    if (v.dring_line) printf("%s", v.dring_line);
    s->newcall_total++;
    // The cast drops the fraction, so a draw of 4.7 picks cell 4.
    const int cell = (int)prim_dist_uniform((double)s->cell_nb);
    if (v.dring_cell_format) printf(v.dring_cell_format, cell);
    // Read before put_paket, which may destroy the packet; a rejection needs the id afterwards.
    const int pkid = prim_pk_id(pk);
    // A refused insertion has destroyed pk: the call is counted as the test
    // decides, but the packet is not looked up again.
    const int stored = put_paket(pk, cell, v) == 0;
    // The test runs after the insertion, so a rejected call that was stored has to be taken out
    // again.
    if (v.admit(cell)) {
        s->newcall_total++;
        cell_users[cell]++;
    } else {
        s->newcall_drop++;
        s->cell_newcall_drops[cell]++;
        if (stored) drop_packet(cell, pkid);
    }
}

void queue_end_of_run_enter(const CellctlVariant& v) {
    queue_statistics_write(queue_fields(v), v.stat_names(SimI_Mod_State_Ptr));
}

int queue_new_call_cond(void) { return prim_intrpt_type() == PRIM_INTRPT_STRM; }

int queue_end_sim_cond(void) { return prim_intrpt_type() == PRIM_INTRPT_ENDSIM; }
