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
InvaScratch read_storage;  // services and distances read from a subqueue
InvaScratch call_storage;  // GAMMA and GAIN in call order
InvaScratch rows_storage;  // the shared rows, diagonal and noise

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
// kept as float), n entries each: the kept calls, or read from the
// subqueue into storage kept for the next test. With break_per_call, the
// debugger's breakpoint "distance" is hit once per call.
void read_calls(int cell, int n, const int** service, const float** distance, int break_per_call) {
    if (admission_checking()) cell_calls_check(cell);
    if (break_per_call && SimE_Debug)
        for (int i = 0; i < n; i++) cellctl_break("distance");
    const CellCalls* c = cell_calls(cell);
    if (c && c->n == n) {
        *service = c->service;
        *distance = c->distance;
        return;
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
        s[i] = svc;
        d[i] = (float)dist;
    }
    *service = s;
    *distance = d;
}

// The TARQ-type system of n > 0 calls: the single-mode system with the
// calls' own gains and Alpha across classes.
GroupSystem tarq_system(const int* service, const float* distance, int n, float alpha) {
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    const int n_other = order_calls(service, distance, n, gamma, gain);
    const PowerSystem sys = {n, n_other, gamma, gain, -(double)alpha};
    return power_system_groups(&sys, (float*)reserve(&rows_storage, 4 * sizeof(float) * (size_t)n));
}

// The UMTS system of n > 0 calls. Off the diagonal an entry depends on the
// row only through its GAMMA, one per class: each class's row is formed
// once; the diagonal is the calls' gains.
GroupSystem umts_system(const int* service, const float* distance, int n, float alpha) {
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    const int n_other = order_calls(service, distance, n, gamma, gain);
    float* off_other = (float*)reserve(&rows_storage, 3 * sizeof(float) * (size_t)n);
    float* off_class0 = off_other + n;
    float* noise = off_class0 + n;
    const double coupling_other = (double)alpha * (double)ADMIT_GAMMA_OTHER;
    const double coupling_class0 = (double)alpha * (double)ADMIT_GAMMA_CLASS0;
    for (int col = 0; col < n; col++) {
        off_other[col] = (float)(-(coupling_other * (double)gain[col]));
        off_class0[col] = (float)(-(coupling_class0 * (double)gain[col]));
    }
    for (int k = 0; k < n; k++) noise[k] = (float)((double)gamma[k] * UMTS_NOISE_SCALE);
    return GroupSystem{n, n_other, off_other, off_class0, gain, noise};
}

using SystemOf = GroupSystem (*)(const int* service, const float* distance, int n, float alpha);

int admit_calls(SystemOf system_of, const int* service, const float* distance, int n, float alpha, float* powers) {
    if (n <= 0) return 1;
    const GroupSystem s = system_of(service, distance, n, alpha);
    return admission_exact(&s, powers);
}

// A cell's decision by admission_decide_in_cell; under the debugger also
// the exact arithmetic with the inversion's trace points, which must agree.
int decide_cell(SystemOf system_of, int cell, const int* service, const float* distance, int n) {
    const GroupSystem s = system_of(service, distance, n, dual_queue_state()->Alpha);
    const int accept = admission_decide_in_cell(&s, cell);
    if (SimE_Debug) admission_agrees("decision", accept, admission_traced(&s, nullptr, nullptr), n, s.n_other);
    return accept;
}

}  // namespace

int tarq_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    return admit_calls(tarq_system, service, distance, n, alpha, powers);
}

int umts_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    return admit_calls(umts_system, service, distance, n, alpha, powers);
}

int cell_admit_tarq(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (n <= 0) return 1;
    const int* service;
    const float* distance;
    read_calls(cell, n, &service, &distance, 1);
    return decide_cell(tarq_system, cell, service, distance, n);
}

int cell_admit_umts(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (cellctl_trace_point("num2")) printf(" \n number of packets[%d]= %d\n", cell, n);
    if (n <= 0) return 1;
    const int* service;
    const float* distance;
    read_calls(cell, n, &service, &distance, 0);
    return decide_cell(umts_system, cell, service, distance, n);
}
