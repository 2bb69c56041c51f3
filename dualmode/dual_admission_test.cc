// The dual-mode admission tests. Arithmetic: every stored value is a float;
// each product, quotient and sum is formed in double and rounded when
// stored (the library is built with contraction off, so no step is fused).
#include "dualmode/dual_admission_test.h"

#include <stdio.h>

#include "cellctl/admission_test.h"
#include "cellctl/cell_calls.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/trace_point.h"
#include "dualmode/dual_queue_state.h"

namespace {

// Working storage, each grown to the largest N seen. Separate buffers,
// since each is live while the next layer runs.
InvaScratch read_storage;    // cell_admit*: services and distances from the subqueue
InvaScratch call_storage;    // GAMMA and GAIN in call order
InvaScratch system_storage;  // the UMTS test's W, noise and powers

void* reserve(InvaScratch* s, size_t bytes) { return inva_scratch_reserve(s, bytes > 0 ? bytes : 1); }

// GAMMA and GAIN in call order: the calls of the other class (service not
// 0) first, then the class-0 calls, each in subqueue order. Returns the
// number of other-class calls.
int order_calls(const int* service, const float* distance, int n, float* gamma, float* gain) {
    int n_other = 0;
    for (int i = 0; i < n; i++)
        if (service[i] != 0) n_other++;
    int next_other = 0;
    int next_class0 = n_other;
    for (int i = 0; i < n; i++) {
        const int k = service[i] != 0 ? next_other++ : next_class0++;
        gamma[k] = service[i] != 0 ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
        gain[k] = admit_path_gain(distance[i]);
    }
    return n_other;
}

// The calls of subqueue `cell`: "service" (int) and "distance" (double,
// kept as float), n entries each: the kept calls when untraced, else read
// from the subqueue into storage kept for the next test.
void read_calls(int cell, int n, int** service, float** distance, int break_per_call) {
    if (!SimE_Debug && cell_calls_kept()) {
        if (cell_calls_checking()) cell_calls_check(cell);
        CellCalls* c = cell_calls(cell);
        if (c && c->n == n) {
            *service = c->service;
            *distance = c->distance;
            return;
        }
    }
    int* s = (int*)reserve(&read_storage, (sizeof(int) + sizeof(float)) * (size_t)n);
    float* d = (float*)(s + n);
    static const PrimField service_field = prim_pk_nfd_field("service");
    static const PrimField distance_field = prim_pk_nfd_field("distance");
    for (int i = 0; i < n; i++) {
        Packet pk = prim_subq_pk_access(cell, i);
        int svc = 0;
        double dist = 0.0;
        prim_pk_nfd_get(pk, service_field, &svc);
        prim_pk_nfd_get(pk, distance_field, &dist);
        if (break_per_call) cellctl_break("distance");
        s[i] = svc;
        d[i] = (float)dist;
    }
    *service = s;
    *distance = d;
}

}  // namespace

// The single-mode system with the calls' own gains and Alpha across
// classes, untraced.
int tarq_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    if (n <= 0) return 1;
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    const int n_other = order_calls(service, distance, n, gamma, gain);
    const PowerSystem sys = {n, n_other, gamma, gain, -(double)alpha};
    return power_system_admit(&sys, nullptr, powers);
}

int umts_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    if (n <= 0) return 1;
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    const int n_other = order_calls(service, distance, n, gamma, gain);
    float* w = (float*)reserve(&system_storage, sizeof(float) * ((size_t)n * n + 4 * (size_t)n));
    float* noise = w + (size_t)n * n;
    float* p = noise + n;
    // Off the diagonal an entry depends on the row only through its GAMMA,
    // one per class: each class's row is formed once.
    float* off_other = p + n;
    float* off_class0 = off_other + n;
    const double coupling_other = (double)alpha * (double)ADMIT_GAMMA_OTHER;
    const double coupling_class0 = (double)alpha * (double)ADMIT_GAMMA_CLASS0;
    for (int c = 0; c < n; c++) {
        off_other[c] = (float)(-(coupling_other * (double)gain[c]));
        off_class0[c] = (float)(-(coupling_class0 * (double)gain[c]));
    }
    for (int k = 0; k < n; k++) noise[k] = (float)((double)gamma[k] * UMTS_NOISE_SCALE);
    const int accept = admission_solve_groups(w, n, n_other, off_other, off_class0, gain, noise, p);
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = p[r];
    return accept;
}

int cell_admit(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    read_calls(cell, n, &service, &distance, 1);
    return tarq_admit_calls(service, distance, n, dual_queue_state()->Alpha, nullptr);
}

int cell_admit_umts(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (cellctl_trace_point("num2")) printf(" \n number of packets[%d]= %d\n", cell, n);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    read_calls(cell, n, &service, &distance, 0);
    return umts_admit_calls(service, distance, n, dual_queue_state()->Alpha, nullptr);
}
