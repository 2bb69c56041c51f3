// The single-mode admission test's system: class targets, every call at
// distance 1000, other class first.
#include "cellctl/tarq/tarq_admission_test.h"

#include <stdio.h>

#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/trace_point.h"

namespace {

// GAMMA and GAIN in call order, grown to the largest N seen. The shared
// layer below has storage of its own, live while this is.
InvaScratch call_storage;

// Accepts a null trace, and asks cellctl_trace_point only when tracing is switched on.
int traced(const AdmitTrace* trace, const char* label) { return trace && trace->traces && cellctl_trace_point(label); }

// The head is itself a printf format and must take exactly one int, the n.
void print_vector(const char* head, int n, const float* v, const char* tail) {
    printf(head, n);
    for (int k = 0; k < n; k++) printf("%e\t", (double)v[k]);
    printf("%s", tail);
}

// One block holds both vectors: gamma in the first n floats, gain in the next n. The next call
// reuses it, so earlier vectors are overwritten. For n = 0 it still asks for one float, because a
// request for 0 bytes on fresh storage would return a null pointer.
float* reserve_calls(int n) {
    return (float*)inva_scratch_reserve(&call_storage, sizeof(float) * (n > 0 ? 2 * (size_t)n : 1));
}

}  // namespace

// Builds the system from the actual services, which lets it trace each call. A null trace prints
// nothing and counts as cell 0.
int tarq_admit_services(const int* service, int n, const AdmitTrace* trace, float* powers) {
    const int cell = trace ? trace->cell : 0;
    if (traced(trace, "num2")) printf(" \n number of packets[%d]= %d\n", cell, n);

    int n_other = 0;
    for (int i = 0; i < n; i++)
        if (service[i] != 0) n_other++;

    // Call order: the other class first, then class 0, each in subqueue order.
    float* gamma = reserve_calls(n);
    float* gain = gamma + n;
    const float call_gain = admit_path_gain(ADMIT_DISTANCE);
    // Two cursors fill both groups in one pass. Services 0, 2, 0, 5 give n_other = 2, so the calls
    // at 1 and 3 take places 0 and 1, and those at 0 and 2 take places 2 and 3.
    int next_other = 0;
    int next_class0 = n_other;
    for (int i = 0; i < n; i++) {
        if (traced(trace, "distance")) printf(" \n distance[%d,%d]=%e\n", cell, i, (double)ADMIT_DISTANCE);
        if (service[i] == 0) {
            gamma[next_class0] = ADMIT_GAMMA_CLASS0;
            if (traced(trace, "data")) printf(" \n gg_data=%e\n", (double)ADMIT_GAMMA_CLASS0);
            gain[next_class0++] = call_gain;
        } else {
            gamma[next_other] = ADMIT_GAMMA_OTHER;
            gain[next_other++] = call_gain;
        }
    }

    if (traced(trace, "gain_trace")) {
        print_vector("\n GAMMA[%d]=[ ", n, gamma, "]");
        print_vector("\n GAIN[%d]=[ ", n, gain, "]\n");
    }

    const PowerSystem sys = {n, n_other, gamma, gain, -ADMIT_CROSS_COUPLING};
    return power_system_admit(&sys, trace, powers);
}

// Needs only the counts: gain is the same for every call and gamma depends on class alone, so the
// system equals the one tarq_admit_services builds for the same counts.
int tarq_admit_counts(int n_other, int n_class0, float* powers) {
    const int n = n_other + n_class0;
    float* gamma = reserve_calls(n);
    float* gain = gamma + n;
    tarq_counts_system(n_other, n, gamma, gain);
    const PowerSystem sys = {n, n_other, gamma, gain, -ADMIT_CROSS_COUPLING};
    return power_system_admit(&sys, nullptr, powers);
}

// Same system as tarq_admit_counts, but handed to power_system_decide, which returns a decision
// and no powers. The memo stores this result.
int tarq_decide_counts(int n_other, int n_class0) {
    const int n = n_other + n_class0;
    float* gamma = reserve_calls(n);
    float* gain = gamma + n;
    tarq_counts_system(n_other, n, gamma, gain);
    const PowerSystem sys = {n, n_other, gamma, gain, -ADMIT_CROSS_COUPLING};
    return power_system_decide(&sys);
}

// Both arrays need room for n entries. With n_other 2 and n 5, gamma[0..1] get the other-class
// target and gamma[2..4] the class-0 one.
void tarq_counts_system(int n_other, int n, float* gamma, float* gain) {
    const float call_gain = admit_path_gain(ADMIT_DISTANCE);
    for (int k = 0; k < n; k++) {
        gamma[k] = k < n_other ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
        gain[k] = call_gain;
    }
}
