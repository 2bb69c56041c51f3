// Subqueues of the running queue module.
#include "api/api_context.h"

using cellsim::api::run_for;

extern "C" {

// The 0.0 returned without a run looks the same as a statistic that is truly zero.
double prim_subq_stat(int subq, int stat) {
    auto* run = run_for("prim_subq_stat");
    return run != nullptr ? run->subq_stat(subq, stat) : 0.0;
}

Packet prim_subq_pk_access(int subq, int pos) {
    auto* run = run_for("prim_subq_pk_access");
    return run != nullptr ? run->subq_access(subq, pos) : Packet{};
}

Packet prim_subq_pk_remove(int subq, int pos) {
    auto* run = run_for("prim_subq_pk_remove");
    return run != nullptr ? run->subq_remove(subq, pos) : Packet{};
}

// With no run the result is -1, and pk is left untouched.
int prim_subq_pk_insert(int subq, Packet pk, int pos) {
    auto* run = run_for("prim_subq_pk_insert");
    return run != nullptr ? run->subq_insert(subq, pk, pos) : -1;
}

// Without a run the count is 0, so a loop over the subqueues does nothing.
int prim_subq_count(void) {
    auto* run = run_for("prim_subq_count");
    return run != nullptr ? run->subq_count() : 0;
}

}  // extern "C"
