// The dual-mode admission tests. Arithmetic: every stored value is a float;
// each product, quotient and sum is formed in double and rounded when
// stored (the library is built with contraction off, so no step is fused).
#include "dualmode/dual_admission_test.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/power_product.h"
#include "cellctl/trace_point.h"
#include "dualmode/dual_queue_state.h"

namespace {

// One test's storage, one block sized for exactly n calls: the system
// matrix W (n x n, row stride n), then GAMMA, GAIN, the noise and P.
struct TestStorage {
    float* w;
    float* gamma;
    float* gain;
    float* noise;
    float* p;
};

TestStorage storage_for(int n) {
    const size_t nn = (size_t)n * (size_t)n;
    float* block = (float*)malloc(sizeof(float) * (nn + 4 * (size_t)n));
    TestStorage t;
    t.w = block;
    t.gamma = block + nn;
    t.gain = t.gamma + n;
    t.noise = t.gain + n;
    t.p = t.noise + n;
    return t;
}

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

// Inverts W in place, forms P = W x noise and applies the acceptance rule;
// copies P out, releases the storage.
int solve_and_judge(TestStorage t, int n, float* powers) {
    inva(t.w, n);
    power_product(t.w, t.noise, t.p, n);
    int accept = 1;
    for (int r = 0; r < n; r++) {
        if (t.p[r] < ADMIT_POWER_MIN || isnan(t.p[r]) || (double)t.p[r] > ADMIT_POWER_MAX) {
            accept = 0;
            break;
        }
    }
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = t.p[r];
    free(t.w);
    return accept;
}

// The calls of subqueue `cell`: "service" (int) and "distance" (double,
// kept as float), read into one block of n entries each, released by the
// caller with free(*service).
void read_calls(int cell, int n, int** service, float** distance, int break_per_call) {
    int* s = (int*)malloc(sizeof(int) * (size_t)n + sizeof(float) * (size_t)n);
    float* d = (float*)(s + n);
    for (int i = 0; i < n; i++) {
        Packet pk = prim_subq_pk_access(cell, i);
        int svc = 0;
        double dist = 0.0;
        prim_pk_nfd_get(pk, "service", &svc);
        prim_pk_nfd_get(pk, "distance", &dist);
        if (break_per_call) cellctl_break("distance");
        s[i] = svc;
        d[i] = (float)dist;
    }
    *service = s;
    *distance = d;
}

}  // namespace

namespace dualmode {

int tarq_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    if (n <= 0) return 1;
    TestStorage t = storage_for(n);
    const int n_other = order_calls(service, distance, n, t.gamma, t.gain);
    const double cross = -(double)alpha;
    for (int r = 0; r < n; r++) {
        const int r_other = r < n_other;
        for (int c = 0; c < n; c++) {
            const double gain = t.gain[c];
            float entry;
            if (r == c)
                entry = (float)(gain / (double)t.gamma[c]);
            else if (r_other == (c < n_other))
                entry = (float)(-(gain * ADMIT_SAME_COUPLING));
            else
                entry = (float)(cross * gain);
            t.w[(size_t)r * n + c] = entry;
        }
    }
    for (int k = 0; k < n; k++) t.noise[k] = ADMIT_NOISE;
    return solve_and_judge(t, n, powers);
}

int umts_admit_calls(const int* service, const float* distance, int n, float alpha, float* powers) {
    if (n <= 0) return 1;
    TestStorage t = storage_for(n);
    order_calls(service, distance, n, t.gamma, t.gain);
    for (int r = 0; r < n; r++) {
        const double coupling = (double)alpha * (double)t.gamma[r];
        for (int c = 0; c < n; c++)
            t.w[(size_t)r * n + c] = r == c ? t.gain[r] : (float)(-(coupling * (double)t.gain[c]));
    }
    for (int k = 0; k < n; k++) t.noise[k] = (float)((double)t.gamma[k] * UMTS_NOISE_SCALE);
    return solve_and_judge(t, n, powers);
}

int cell_admit(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    read_calls(cell, n, &service, &distance, 1);
    const int accept = tarq_admit_calls(service, distance, n, dual_queue_state()->Alpha, nullptr);
    free(service);
    return accept;
}

int cell_admit_umts(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    if (cellctl_trace_point("num2")) printf(" \n number of packets[%d]= %d\n", cell, n);
    if (n <= 0) return 1;
    int* service;
    float* distance;
    read_calls(cell, n, &service, &distance, 0);
    const int accept = umts_admit_calls(service, distance, n, dual_queue_state()->Alpha, nullptr);
    free(service);
    return accept;
}

}  // namespace dualmode
