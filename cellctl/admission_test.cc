// The power-control arithmetic of the admission tests. Every stored value
// is a float; each quotient, product and sum is formed in double and
// rounded when stored (the library is built with contraction off, so no
// step is fused).
#include "cellctl/admission_test.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cellctl/admission_certified.h"
#include "cellctl/cell_calls.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"
#include "cellctl/trace_point.h"
#include "runtime/kernel.h"

namespace {

// power_system_admit's W, noise and powers, grown to the largest N seen.
InvaScratch system_storage;

int use_reference_arithmetic;
int use_shared_rows = 3;

// The certified decisions: accepted, rejected, unsure, and checked against
// the exact route (check mode).
long certified_counts[4];

int traced(const AdmitTrace* trace, const char* label) { return trace && trace->traces && cellctl_trace_point(label); }

void print_rows(const float* m, int n) {
    for (int r = 0; r < n; r++) {
        printf("[\t");
        for (int c = 0; c < n; c++) printf("%e\t", (double)m[r * n + c]);
        printf("]\n");
    }
}

}  // namespace

void admission_use_reference_arithmetic(int on) { use_reference_arithmetic = on ? 1 : 0; }

void admission_use_shared_rows(int level) { use_shared_rows = level < 0 ? 0 : level > 3 ? 3 : level; }

int admission_shared_rows(void) { return use_shared_rows; }

// The same switch exported from both plug-ins (for benchmarks that run a
// library through the kernel, where its own functions are hidden; defined
// here so that every library linking this file carries it). Not for
// scenarios: results never depend on it.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_shared_rows(int level) {
    admission_use_shared_rows(level);
}

// The certified decisions' counts since the library was loaded (out[0]
// accepted, out[1] rejected, out[2] unsure, out[3] checked against the
// exact route), for tests and benchmarks.
extern "C" __attribute__((visibility("default"))) void cellsim_admission_certified_counts(long* out) {
    for (int k = 0; k < 4; k++) out[k] = certified_counts[k];
}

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

int admission_solve(float* w, const float* noise, float* p, int n, const AdmitTrace* trace) {
    const int cell = trace ? trace->cell : 0;
    if (use_reference_arithmetic) inva_reference(w, n);
    else inva(w, n);

    if (traced(trace, "invers")) {
        printf("\n A_invers[%d]=\n", cell);
        print_rows(w, n);
        printf("]\n");
    }

    if (use_reference_arithmetic) power_product_reference(w, noise, p, n);
    else power_product(w, noise, p, n);

    if (traced(trace, "power")) {
        printf("\n power [%d]=%d= [\t", cell, n);
        for (int r = 0; r < n; r++) printf("%e\t", (double)p[r]);
        printf("]\n");
    }
    return admission_accepts(p, n);
}

int admission_solve_groups(float* w, int n, int q, const float* off0, const float* off1, const float* diag,
                           const float* noise, float* p, GroupsKept* kept, const int* id) {
    if (use_reference_arithmetic || !use_shared_rows) {
        two_groups_fill(w, n, q, off0, off1, diag);
        return admission_solve(w, noise, p, n, nullptr);
    }
    if (kept && id && use_shared_rows == 2) inva_two_groups_kept(kept, w, n, q, off0, off1, diag, id);
    else inva_two_groups(w, n, q, off0, off1, diag);
    power_product(w, noise, p, n);
    return admission_accepts(p, n);
}

int admission_try_certified(int n, int q, const float* off0, const float* off1, const float* diag, const float* noise) {
    if (use_shared_rows < 3 || use_reference_arithmetic || SimE_Debug) return ADMISSION_UNSURE;
    const int certified = admission_certified(n, q, off0, off1, diag, noise);
    certified_counts[certified == ADMISSION_UNSURE ? 2 : certified ? 0 : 1]++;
    return certified;
}

int admission_certified_matches(int certified, int exact, int n, int q) {
    certified_counts[3]++;
    if (certified == exact) return 1;
    char what[96];
    snprintf(what, sizeof what, "%d calls (%d of the other class): certified %d, exact %d", n, q, certified, exact);
    prim_sim_end("the certified admission decision differs from the exact one", what, "", "");
    return 0;
}

int admission_decide_groups(float* w, int n, int q, const float* off0, const float* off1, const float* diag,
                            const float* noise, float* p, GroupsKept* kept, const int* id) {
    const int certified = admission_try_certified(n, q, off0, off1, diag, noise);
    if (certified != ADMISSION_UNSURE && !cell_calls_checking()) return certified;
    const int exact = admission_solve_groups(w, n, q, off0, off1, diag, noise, p, kept, id);
    if (certified != ADMISSION_UNSURE) admission_certified_matches(certified, exact, n, q);
    return exact;
}

namespace {

int power_system_solve(const PowerSystem* sys, const AdmitTrace* trace, float* powers, GroupsKept* kept,
                       const int* id) {
    const int n = sys->n;
    // The system is filled straight into the working matrix W: the matrix
    // itself is only ever read as W's starting value (and by its trace).
    // Untraced, only its shared rows are formed.
    const size_t count = (size_t)n * n + 5 * (size_t)n;
    float* w = (float*)inva_scratch_reserve(&system_storage, sizeof(float) * (count > 0 ? count : 1));
    float* noise = w + (size_t)n * n;
    float* p = noise + n;
    float* off0 = p + n;
    float* off1 = off0 + n;
    float* diag = off1 + n;
    for (int k = 0; k < n; k++) noise[k] = ADMIT_NOISE;

    int accept;
    if (!SimE_Debug && use_shared_rows) {
        for (int c = 0; c < n; c++) {
            off0[c] = power_system_coupling(sys, 1, c);
            off1[c] = power_system_coupling(sys, 0, c);
            diag[c] = power_system_entry(sys, c, c);
        }
        accept = powers ? admission_solve_groups(w, n, sys->n_other, off0, off1, diag, noise, p, kept, id)
                        : admission_decide_groups(w, n, sys->n_other, off0, off1, diag, noise, p, kept, id);
    } else {
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) w[(size_t)r * n + c] = power_system_entry(sys, r, c);
        if (traced(trace, "matrix")) {
            print_rows(w, n);
            printf("]\n");
        }
        accept = admission_solve(w, noise, p, n, trace);
    }
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = p[r];
    return accept;
}

}  // namespace

int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers) {
    return power_system_solve(sys, trace, powers, nullptr, nullptr);
}

int power_system_admit_kept(const PowerSystem* sys, GroupsKept* kept, const int* id, float* powers) {
    return power_system_solve(sys, nullptr, powers, kept, id);
}
