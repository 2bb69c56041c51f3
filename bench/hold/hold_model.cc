// core_hold: the classic hold model as a process model. At the start it
// schedules "K" self interrupts at exponentially distributed distances of
// mean "Mean"; every one that fires schedules one more the same way, so
// K events stay pending all run long.
//
// With "Packets" > 0 every self interrupt also makes a packet of format
// "hold", sets its field and queues it at the tail of subqueue 0; once the
// subqueue holds more than "Packets", the head is taken out, read and sent
// on output stream 0, to a second core_hold (K = 0) whose stream
// interrupt takes the packet, asks its id and destroys it. That is
// every packet operation a cell controller makes, each passing a handle.
// "Field Numbers" = 1 sets and reads the field by its resolved number
// (prim_pk_nfd_field) instead of by name.
#include <math.h>
#include <stdlib.h>

#include "runtime/kernel.h"

namespace {

__attribute__((used)) int* const release_marker_ref = &This_File_Was_Compiled_With_Kernel_Release_70;

struct HoldState {
    int current_block;
    int k;
    double mean;
    int packets;    // subqueue length kept; 0: no packets
    int by_number;  // fields by resolved number
    int made;
    long long checksum;  // keeps the reads live
};

inline double next_distance(double mean) { return -mean * log(1.0 - prim_dist_uniform(1.0)); }

void packet_work(HoldState* st) {
    static const PrimField n_field = prim_pk_nfd_field("n");
    Packet pk = prim_pk_create_fmt("hold");
    if (st->by_number) prim_pk_nfd_set(pk, n_field, st->made++);
    else prim_pk_nfd_set(pk, "n", st->made++);
    prim_subq_pk_insert(0, pk, -1);
    if (prim_subq_stat(0, 0) > st->packets) {
        Packet head = prim_subq_pk_remove(0, 0);
        int n = 0;
        if (st->by_number) prim_pk_nfd_get(head, n_field, &n);
        else prim_pk_nfd_get(head, "n", &n);
        st->checksum += n;
        prim_pk_send(head, 0);
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void core_hold(void) {
    HoldState* st = static_cast<HoldState*>(SimI_Mod_State_Ptr);
    const double now = prim_sim_time();
    switch (prim_intrpt_type()) {
        case PRIM_INTRPT_BEGSIM: {
            ObjId self = prim_id_self();
            prim_ima_obj_attr_get(self, "K", &st->k);
            prim_ima_obj_attr_get(self, "Mean", &st->mean);
            if (prim_ima_obj_attr_get(self, "Packets", &st->packets) != 0) st->packets = 0;
            if (prim_ima_obj_attr_get(self, "Field Numbers", &st->by_number) != 0) st->by_number = 0;
            for (int i = 0; i < st->k; ++i) prim_intrpt_schedule_self(now + next_distance(st->mean), 0);
            break;
        }
        case PRIM_INTRPT_SELF:
            prim_intrpt_schedule_self(now + next_distance(st->mean), 0);
            if (st->packets > 0) packet_work(st);
            break;
        case PRIM_INTRPT_STRM: {
            Packet pk = prim_pk_get(prim_intrpt_strm());
            st->checksum += prim_pk_id(pk);
            prim_pk_destroy(pk);
            break;
        }
        case PRIM_INTRPT_ENDSIM:
            if (st->packets > 0) prim_stat_scalar_write("checksum", static_cast<double>(st->checksum));
            break;
    }
}

__attribute__((visibility("default"))) int core_hold_init(void** gen_state_pptr) {
    HoldState* st = static_cast<HoldState*>(calloc(1, sizeof(HoldState)));
    *gen_state_pptr = st;
    return st != nullptr ? -1 : 0;
}

__attribute__((visibility("default"))) void core_hold_diag(void) {}

__attribute__((visibility("default"))) void core_hold_terminate(void) { free(SimI_Mod_State_Ptr); }

__attribute__((visibility("default"))) void core_hold_svar(void*, const char*, void** var_p_ptr) {
    *var_p_ptr = nullptr;
}

}  // extern "C"
