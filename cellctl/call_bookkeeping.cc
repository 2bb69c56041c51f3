/*
 * Moves call packets in and out of the cells' subqueues and runs the timer each placed call
 * carries. put_paket arms a timer whose record names the call by cell and packet id; when it
 * fires, the procedure looks the call up again, takes it out, and either destroys it or places it
 * in a neighbouring cell, which arms the next timer. Insertions and removals are repeated in the
 * kept call lists, so a position found there is also the subqueue position.
 */
#include "cellctl/call_bookkeeping.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "cellctl/admission_test.h"
#include "cellctl/call_timer.h"
#include "cellctl/cell_calls.h"
#include "cellctl/cell_users.h"
#include "cellctl/cellctl_variant.h"
#include "cellctl/neighbour_cell.h"
#include "cellctl/queue_state.h"
#include "cellctl/trace_point.h"
#include "dist/dist.h"
#include "runtime/whole_seconds.h"

namespace {

void print_line(const char* line) {
    if (line) printf("%s", line);
}

}  // namespace

// Takes the packet at position pos out of subqueue q, and its kept call.
static Packet take_out(int q, int pos) {
    // The kept entry goes only when a packet really came out, so both lists lose the same
    // position. cell_users is left to the callers.
    Packet pk = prim_subq_pk_remove(q, pos);
    if (pk) cell_calls_remove(q, pos);
    return pk;
}

void drop_packet(int q, int id) {
    const int pos = search_packet(q, id);
    if (pos >= 0) prim_pk_destroy(take_out(q, pos));
}

int search_packet(int q, int id) {
    printf(" search_packet");
    if (admission_checking() && !cell_calls_check(q)) return -1;
    if (SimE_Debug) {
        const int n = (int)prim_subq_stat(q, 0);
        if (n > 0) cellctl_break("num_pkts");
        if (cellctl_ltrace("num_pkts")) printf(" \n number of packets[%d]= %d\n", q, n);
    }
    return cell_calls_find(q, id);
}

int put_paket(Packet pk, int cell, const CellctlVariant& v) {
    QueueFields* s = queue_fields(v);
    print_line(v.put_paket_first_line);

    CallTimerRec* rec = (CallTimerRec*)malloc(sizeof(CallTimerRec));
    rec->cell = cell;
    rec->pkid = prim_pk_id(pk);
    rec->variant = &v;
    const double drawn = oms_dist_outcome(s->handover_time_ptr);
    static const PrimField remain_field = prim_pk_nfd_field("remain");
    int remain = 0;
    prim_pk_nfd_get(pk, remain_field, &remain);
    printf(v.put_paket_format, remain, whole_seconds(drawn), s->next_handover_time);

    const CallTimerPlan plan = plan_call_timer(remain, drawn);
    // Stored while the timer is still pending: with 100 seconds left and a draw of 30.7, the
    // handover comes after 30 seconds and the packet already reads 70, which the next put_paket
    // starts from.
    prim_pk_nfd_set(pk, remain_field, plan.remain_after);
    const double at = prim_sim_time() + plan.delay;
    if (plan.ends) {
        const int code = prim_intrpt_type() == PRIM_INTRPT_SELF ? 1 : 0;
        prim_intrpt_schedule_call(at, code, process_end_call, rec);
    } else {
        const int code = prim_intrpt_type() == PRIM_INTRPT_PROC ? 1 : 0;
        prim_intrpt_schedule_call(at, code, process_handover, rec);
    }

    if (prim_subq_pk_insert(cell, pk, -1) != 0) {
        s->unknown_drop++;
        prim_pk_destroy(pk);
        return -1;
    }
    cell_calls_append(cell, pk);
    return 0;
}

void process_end_call(void* argument, int /*code*/) {
    CallTimerRec* r = (CallTimerRec*)argument;
    printf("process_end_call");
    // Looked up by id because dropping a call does not cancel its timer, so a packet pointer kept
    // in the record could already be destroyed.
    const int i = search_packet(r->cell, r->pkid);
    if (i < 0) {
        queue_fields(*r->variant)->unknown_drop++;
        free(r);
        return;
    }
    Packet pk = take_out(r->cell, i);
    cell_users[r->cell]--;
    free(r);
    prim_pk_destroy(pk);
}

void process_handover(void* argument, int code) {
    CallTimerRec* r = (CallTimerRec*)argument;
    const CellctlVariant& v = *r->variant;
    QueueFields* s = queue_fields(v);
    print_line(v.handover_first_line);
    s->handover_total++;
    if (v.handover_code_format) printf(v.handover_code_format, r->cell, code, r->pkid);

    const int i = search_packet(r->cell, r->pkid);
    if (i < 0) {
        s->unknown_drop++;
        free(r);
        return;
    }
    Packet pk = take_out(r->cell, i);
    cell_users[r->cell]--;
    if (!pk) {
        s->unknown_drop++;
        free(r);
        return;
    }

    const int n = next_cell(r->cell, s->grid_size);
    if (v.handover_moved_format) printf(v.handover_moved_format, n, (unsigned)pk.value, r->pkid);
    static const PrimField distance_field = prim_pk_nfd_field("distance");
    prim_pk_nfd_set(pk, distance_field, 1000.0);
    const int pkid = prim_pk_id(pk);
    // A refused insertion has destroyed pk: the test still judges cell n,
    // but nothing may look the packet up afterwards.
    const int stored = put_paket(pk, n, v) == 0;

    // A stored newcomer is already among cell n's kept calls when the test runs; cell_users[n]
    // rises only once it is accepted.
    if (v.admit(n)) {
        s->handover_total++;
        cell_users[n]++;
    } else {
        s->handover_drop++;
        s->cell_handover_drops[n]++;
        // The timer put_paket armed stays pending; it will find no packet and add one to
        // unknown_drop.
        if (stored) drop_packet(n, pkid);
    }
    // Frees the fired timer's record only; put_paket allocated another for the next timer.
    free(r);
}
