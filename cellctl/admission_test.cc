// The power-control arithmetic of the admission tests and its two routes.
// Every stored value is a float; each quotient, product and sum is formed
// in double and rounded when stored (the library is built with
// contraction off, so no step is fused).
#include "cellctl/admission_test.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cellctl/admission_certified.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"
#include "cellctl/trace_point.h"
#include "runtime/kernel.h"

namespace {

// The routes' working inverse and powers, and power_system_*'s shared
// rows, each grown to the largest N seen.
InvaScratch solver_storage;
InvaScratch rows_storage;

long route_counts[ADMISSION_COUNT_KINDS];

int traced(const AdmitTrace* trace, const char* label) { return trace && trace->traces && cellctl_trace_point(label); }

void print_rows(const float* m, int n) {
    for (int r = 0; r < n; r++) {
        printf("[\t");
        for (int c = 0; c < n; c++) printf("%e\t", (double)m[r * n + c]);
        printf("]\n");
    }
}

// Room for an n x n inverse and n powers.
float* reserve_solver(int n) {
    const size_t count = (size_t)n * n + (size_t)n;
    return (float*)inva_scratch_reserve(&solver_storage, sizeof(float) * (count > 0 ? count : 1));
}

}  // namespace

// What each route answered since the library was loaded (out[k] for each
// AdmissionCount k, `count` entries at most), for tests and benchmarks.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_route_counts(long* out, int count) {
    for (int k = 0; k < count && k < ADMISSION_COUNT_KINDS; k++) out[k] = route_counts[k];
}

void admission_count(AdmissionCount kind) { route_counts[kind]++; }

int admission_checking(void) { return SimE_Check_Decisions; }

// Each call's gain is asked for at every decision of its cell: the last
// gains computed are remembered by their distance's bits (the same
// function of the same bits, so the same gain).
float admit_path_gain(float distance) {
    static struct {
        uint64_t key;  // the distance's bits, plus 2^32: 0 is never a key
        float gain;
    } seen[4096];
    uint32_t bits;
    memcpy(&bits, &distance, sizeof bits);
    const uint64_t key = (uint64_t)bits | (1ull << 32);
    auto& slot = seen[(bits * 2654435761u) >> 20];
    if (slot.key != key) {
        slot.key = key;
        slot.gain = (float)pow((double)distance, ADMIT_PATH_LOSS_EXPONENT);
    }
    return slot.gain;
}

int admission_accepts(const float* p, int n) {
    for (int r = 0; r < n; r++)
        if (p[r] < ADMIT_POWER_MIN || isnan(p[r]) || (double)p[r] > ADMIT_POWER_MAX) return 0;
    return 1;
}

int admission_exact(const GroupSystem* s, float* powers) {
    const int n = s->n;
    float* w = reserve_solver(n);
    float* p = w + (size_t)n * n;
    inva_two_groups(w, n, s->n_other, s->off_other, s->off_class0, s->diag);
    power_product(w, s->noise, p, n);
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = p[r];
    return admission_accepts(p, n);
}

int admission_agrees(const char* route, int fast, int exact, int n, int n_other) {
    route_counts[ADMISSION_COMPARED]++;
    if (fast == exact) return 1;
    char what[128];
    snprintf(what, sizeof what, "%d calls (%d of the other class): %s %s, exact %s", n, n_other, route,
             fast ? "accepts" : "rejects", exact ? "accepts" : "rejects");
    prim_sim_end("an admission decision differs from the exact one", what, nullptr, nullptr);
    return 0;
}

int admission_decide(const GroupSystem* s) { return admission_decide_in_cell(s, -1); }

int admission_decide_in_cell(const GroupSystem* s, int cell) {
    const int certified = cell < 0
                              ? admission_certified(s->n, s->n_other, s->off_other, s->off_class0, s->diag, s->noise)
                              : admission_certified_kept(cell, s->n, s->n_other, s->off_other, s->off_class0, s->diag,
                                                         s->noise);
    if (certified == ADMISSION_UNSURE) {
        route_counts[ADMISSION_EXACT]++;
        return admission_exact(s, nullptr);
    }
    route_counts[ADMISSION_CERTIFIED]++;
    if (admission_checking()) admission_agrees("certified", certified, admission_exact(s, nullptr), s->n, s->n_other);
    return certified;
}

int admission_traced(const GroupSystem* s, const AdmitTrace* trace, float* powers) {
    const int n = s->n;
    float* w = reserve_solver(n);
    float* p = w + (size_t)n * n;
    two_groups_fill(w, n, s->n_other, s->off_other, s->off_class0, s->diag);
    if (traced(trace, "matrix")) {
        print_rows(w, n);
        printf("]\n");
    }
    inva(w, n);  // its own trace points under the debugger
    const int cell = trace ? trace->cell : 0;
    if (traced(trace, "invers")) {
        printf("\n A_invers[%d]=\n", cell);
        print_rows(w, n);
        printf("]\n");
    }
    power_product(w, s->noise, p, n);
    if (traced(trace, "power")) {
        printf("\n power [%d]=%d= [\t", cell, n);
        for (int r = 0; r < n; r++) printf("%e\t", (double)p[r]);
        printf("]\n");
    }
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = p[r];
    return admission_accepts(p, n);
}

GroupSystem power_system_groups(const PowerSystem* sys, float* rows) {
    const int n = sys->n;
    float* off_other = rows;
    float* off_class0 = off_other + n;
    float* diag = off_class0 + n;
    float* noise = diag + n;
    for (int c = 0; c < n; c++) {
        off_other[c] = power_system_coupling(sys, 1, c);
        off_class0[c] = power_system_coupling(sys, 0, c);
        diag[c] = power_system_entry(sys, c, c);
        noise[c] = ADMIT_NOISE;
    }
    return GroupSystem{n, sys->n_other, off_other, off_class0, diag, noise};
}

namespace {
float* reserve_rows(int n) {
    return (float*)inva_scratch_reserve(&rows_storage, sizeof(float) * (n > 0 ? 4 * (size_t)n : 1));
}
}  // namespace

int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers) {
    const GroupSystem s = power_system_groups(sys, reserve_rows(sys->n));
    return trace ? admission_traced(&s, trace, powers) : admission_exact(&s, powers);
}

int power_system_decide(const PowerSystem* sys) {
    const GroupSystem s = power_system_groups(sys, reserve_rows(sys->n));
    return admission_decide(&s);
}
