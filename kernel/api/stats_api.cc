// Statistics and end-of-run scalars.
#include "api/api_context.h"

using cellsim::api::run_for;

extern "C" {

// Without a run the caller still gets a handle, its first field -1 and the rest 0.
StatHandle prim_stat_reg(const char* name, int index, int type) {
    auto* run = run_for("prim_stat_reg");
    return run != nullptr ? run->stat_reg(name, index, type) : StatHandle{-1, 0, 0, 0};
}

// Without a run the value is dropped.
void prim_stat_write(StatHandle stat, double value) {
    if (auto* run = run_for("prim_stat_write")) run->stat_write(stat, value);
}

// Takes the name itself, not a handle from prim_stat_reg.
void prim_stat_scalar_write(const char* name, double value) {
    if (auto* run = run_for("prim_stat_scalar_write")) run->scalar_write(name, value);
}

}  // extern "C"
