// The dual-mode admission tests. Arithmetic: every stored value is a float;
// each product, quotient and sum is formed in double and rounded when
// stored (the library is built with contraction off, so no step is fused).
#include "dualmode/dual_admission_test.h"

#include <stdio.h>

#include <unordered_map>

#include "cellctl/admission_test.h"
#include "cellctl/cell_calls.h"
#include "cellctl/matrix_inverse_groups.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/trace_point.h"
#include "dualmode/dual_queue_state.h"

namespace {

// Working storage, each grown to the largest N seen. Separate buffers,
// since each is live while the next layer runs.
InvaScratch read_storage;    // cell_admit*: services and distances from the subqueue
InvaScratch call_storage;    // GAMMA and GAIN in call order
InvaScratch system_storage;  // the UMTS test's W, noise and powers
InvaScratch id_storage;      // the calls' packet ids in call order

// Each cell's elimination kept at its class boundary, per test
// (cellctl/matrix_inverse_groups.h), keyed by the cell's kept calls.
// Kept for the process's life; a state another run left is used only
// where its inputs are this system's, bit for bit.
struct CellKept {
    GroupsKept tarq = GROUPS_KEPT_EMPTY;
    GroupsKept umts = GROUPS_KEPT_EMPTY;
    CellKept() = default;
    CellKept(const CellKept&) = delete;
    CellKept& operator=(const CellKept&) = delete;
    ~CellKept() {
        groups_kept_clear(&tarq);
        groups_kept_clear(&umts);
    }
};
std::unordered_map<const CellCalls*, CellKept> kept_states;

void* reserve(InvaScratch* s, size_t bytes) { return inva_scratch_reserve(s, bytes > 0 ? bytes : 1); }

// GAMMA and GAIN in call order: the calls of the other class (service not
// 0) first, then the class-0 calls, each in subqueue order; and the ids in
// that order when both id arrays are given. Returns the number of
// other-class calls.
int order_calls(const int* service, const float* distance, int n, float* gamma, float* gain, const int* id = nullptr,
                int* ordered_id = nullptr) {
    int n_other = 0;
    for (int i = 0; i < n; i++)
        if (service[i] != 0) n_other++;
    int next_other = 0;
    int next_class0 = n_other;
    for (int i = 0; i < n; i++) {
        const int k = service[i] != 0 ? next_other++ : next_class0++;
        gamma[k] = service[i] != 0 ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
        gain[k] = admit_path_gain(distance[i]);
        if (id && ordered_id) ordered_id[k] = id[i];
    }
    return n_other;
}

// The calls of subqueue `cell`: "service" (int) and "distance" (double,
// kept as float), n entries each: the kept calls when untraced, else read
// from the subqueue into storage kept for the next test.
// The kept calls themselves come back in `kept` (else null).
void read_calls(int cell, int n, int** service, float** distance, int break_per_call, CellCalls** kept) {
    *kept = nullptr;
    if (!SimE_Debug && cell_calls_kept()) {
        if (cell_calls_checking()) cell_calls_check(cell);
        CellCalls* c = cell_calls(cell);
        if (c && c->n == n) {
            *service = c->service;
            *distance = c->distance;
            *kept = c;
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

// The cell's kept state for one test, and the calls' ids in call order.
GroupsKept* kept_state(const CellCalls* c, bool umts, int n, int** ordered_id) {
    *ordered_id = nullptr;
    if (!c) return nullptr;
    CellKept& k = kept_states[c];
    *ordered_id = (int*)reserve(&id_storage, sizeof(int) * (size_t)n);
    return umts ? &k.umts : &k.tarq;
}

int tarq_admit(const int* service, const float* distance, int n, float alpha, float* powers, const CellCalls* c) {
    if (n <= 0) return 1;
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    int* id;
    GroupsKept* kept = kept_state(c, false, n, &id);
    const int n_other = order_calls(service, distance, n, gamma, gain, c ? c->id : nullptr, id);
    const PowerSystem sys = {n, n_other, gamma, gain, -(double)alpha};
    return power_system_admit_kept(&sys, kept, id, powers);
}

int umts_admit(const int* service, const float* distance, int n, float alpha, float* powers, const CellCalls* c) {
    if (n <= 0) return 1;
    float* gamma = (float*)reserve(&call_storage, 2 * sizeof(float) * (size_t)n);
    float* gain = gamma + n;
    int* id;
    GroupsKept* kept = kept_state(c, true, n, &id);
    const int n_other = order_calls(service, distance, n, gamma, gain, c ? c->id : nullptr, id);
    float* w = (float*)reserve(&system_storage, sizeof(float) * ((size_t)n * n + 4 * (size_t)n));
    float* noise = w + (size_t)n * n;
    float* p = noise + n;
    // Off the diagonal an entry depends on the row only through its GAMMA,
    // one per class: each class's row is formed once.
    float* off_other = p + n;
    float* off_class0 = off_other + n;
    const double coupling_other = (double)alpha * (double)ADMIT_GAMMA_OTHER;
    const double coupling_class0 = (double)alpha * (double)ADMIT_GAMMA_CLASS0;
    for (int col = 0; col < n; col++) {
        off_other[col] = (float)(-(coupling_other * (double)gain[col]));
        off_class0[col] = (float)(-(coupling_class0 * (double)gain[col]));
    }
    for (int k = 0; k < n; k++) noise[k] = (float)((double)gamma[k] * UMTS_NOISE_SCALE);
    if (!powers) return admission_decide_groups(w, n, n_other, off_other, off_class0, gain, noise, p, kept, id);
    const int accept = admission_solve_groups(w, n, n_other, off_other, off_class0, gain, noise, p, kept, id);
    for (int r = 0; r < n; r++) powers[r] = p[r];
    return accept;
}

}  // namespace

// The single-mode system with the calls' own gains and Alpha across
// classes, untraced.
int tarq_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    return tarq_admit(service, distance, n, alpha, powers, nullptr);
}

int umts_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    return umts_admit(service, distance, n, alpha, powers, nullptr);
}

int cell_admit(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    CellCalls* kept;
    read_calls(cell, n, &service, &distance, 1, &kept);
    return tarq_admit(service, distance, n, dual_queue_state()->Alpha, nullptr, kept);
}

int cell_admit_umts(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (cellctl_trace_point("num2")) printf(" \n number of packets[%d]= %d\n", cell, n);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    CellCalls* kept;
    read_calls(cell, n, &service, &distance, 0, &kept);
    return umts_admit(service, distance, n, dual_queue_state()->Alpha, nullptr, kept);
}
