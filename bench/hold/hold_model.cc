// core_hold: the classic hold model as a process model. At the start it
// schedules "K" self interrupts at exponentially distributed distances of
// mean "Mean"; every one that fires schedules one more the same way, so
// K events stay pending all run long.
#include <math.h>
#include <stdlib.h>

#include "runtime/kernel.h"

namespace {

__attribute__((used)) int* const release_marker_ref = &This_File_Was_Compiled_With_Kernel_Release_70;

struct HoldState {
    int current_block;
    int k;
    double mean;
};

inline double next_distance(double mean) { return -mean * log(1.0 - prim_dist_uniform(1.0)); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void core_hold(void) {
    HoldState* st = static_cast<HoldState*>(SimI_Mod_State_Ptr);
    const double now = prim_sim_time();
    if (prim_intrpt_type() == PRIM_INTRPT_BEGSIM) {
        ObjId self = prim_id_self();
        prim_ima_obj_attr_get(self, "K", &st->k);
        prim_ima_obj_attr_get(self, "Mean", &st->mean);
        for (int i = 0; i < st->k; ++i) prim_intrpt_schedule_self(now + next_distance(st->mean), 0);
    } else if (prim_intrpt_type() == PRIM_INTRPT_SELF) {
        prim_intrpt_schedule_self(now + next_distance(st->mean), 0);
    }
}

__attribute__((visibility("default"))) int core_hold_init(void** gen_state_pptr) {
    HoldState* st = static_cast<HoldState*>(calloc(1, sizeof(HoldState)));
    *gen_state_pptr = st;
    return st != nullptr ? -1 : 0;
}

__attribute__((visibility("default"))) void core_hold_diag(void) {}

__attribute__((visibility("default"))) void core_hold_terminate(void) { free(SimI_Mod_State_Ptr); }

__attribute__((visibility("default"))) void core_hold_svar(void*, const char*, void** var_p_ptr) { *var_p_ptr = nullptr; }

}  // extern "C"
