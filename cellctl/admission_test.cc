// The single-mode power-control admission test. Arithmetic: every stored
// value is a float; each quotient, product and sum is formed in double and
// rounded when stored (the library is built with contraction off, so no
// step is fused).
#include "cellctl/admission_test.h"

#include <math.h>
#include <stdio.h>

#include "cellctl/admission_memo.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"
#include "cellctl/trace_point.h"
#include "runtime/kernel.h"

namespace {

// Working storage of each layer, grown to the largest N seen. Separate
// buffers, since each layer's storage is live while it calls the next.
InvaScratch system_storage;   // power_system_admit: W, noise, powers
InvaScratch call_storage;     // tarq_admit_*: GAMMA and GAIN in call order
InvaScratch service_storage;  // cell_admit: the services read from the subqueue

int use_reference_arithmetic;

int traced(const AdmitTrace* trace, const char* label) {
    return trace && trace->traces && cellctl_trace_point(label);
}

void print_rows(const float* m, int n) {
    for (int r = 0; r < n; r++) {
        printf("[\t");
        for (int c = 0; c < n; c++) printf("%e\t", (double)m[r * n + c]);
        printf("]\n");
    }
}

void print_vector(const char* head, int n, const float* v, const char* tail) {
    printf(head, n);
    for (int k = 0; k < n; k++) printf("%e\t", (double)v[k]);
    printf("%s", tail);
}

float* reserve_floats(InvaScratch* s, size_t count) {
    return (float*)inva_scratch_reserve(s, sizeof(float) * (count > 0 ? count : 1));
}

// Call order for the counts: the other class first, then class 0, every
// call at distance 1000.
void fill_call_order(float* gamma, float* gain, int n_other, int n) {
    const float call_gain = admit_path_gain(ADMIT_DISTANCE);
    for (int k = 0; k < n; k++) {
        gamma[k] = k < n_other ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
        gain[k] = call_gain;
    }
}

}  // namespace

void admission_use_reference_arithmetic(int on) { use_reference_arithmetic = on ? 1 : 0; }

float admit_path_gain(float distance) {
    return (float)pow((double)distance, ADMIT_PATH_LOSS_EXPONENT);
}

int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers) {
    const int n = sys->n;
    const int cell = trace ? trace->cell : 0;
    // The system is filled straight into the working matrix W: the matrix
    // itself is only ever read as W's starting value (and by its trace).
    float* w = reserve_floats(&system_storage, (size_t)n * n + 2 * (size_t)n);
    float* noise = w + (size_t)n * n;
    float* p = noise + n;

    for (int r = 0; r < n; r++) {
        const int r_other = r < sys->n_other;
        for (int c = 0; c < n; c++) {
            const double gain = sys->gain[c];
            float entry;
            if (r == c)
                entry = (float)(gain / (double)sys->gamma[c]);
            else if (r_other == (c < sys->n_other))
                entry = (float)(-(gain * ADMIT_SAME_COUPLING));
            else
                entry = (float)(gain * sys->cross_weight);
            w[(size_t)r * n + c] = entry;
        }
    }
    for (int k = 0; k < n; k++) noise[k] = ADMIT_NOISE;

    if (traced(trace, "matrix")) {
        print_rows(w, n);
        printf("]\n");
    }

    if (use_reference_arithmetic)
        inva_reference(w, n);
    else
        inva(w, n);

    if (traced(trace, "invers")) {
        printf("\n A_invers[%d]=\n", cell);
        print_rows(w, n);
        printf("]\n");
    }

    if (use_reference_arithmetic)
        power_product_reference(w, noise, p, n);
    else
        power_product(w, noise, p, n);

    if (traced(trace, "power")) {
        printf("\n power [%d]=%d= [\t", cell, n);
        for (int r = 0; r < n; r++) printf("%e\t", (double)p[r]);
        printf("]\n");
    }

    int accept = 1;
    for (int r = 0; r < n; r++) {
        if (p[r] < ADMIT_POWER_MIN || isnan(p[r]) || (double)p[r] > ADMIT_POWER_MAX) {
            accept = 0;
            break;
        }
    }
    if (powers)
        for (int r = 0; r < n; r++) powers[r] = p[r];
    return accept;
}

int tarq_admit_services(const int* service, int n, const AdmitTrace* trace, float* powers) {
    const int cell = trace ? trace->cell : 0;
    if (traced(trace, "num2")) printf(" \n number of packets[%d]= %d\n", cell, n);

    int n_other = 0;
    for (int i = 0; i < n; i++)
        if (service[i] != 0) n_other++;

    // Call order: the other class first, then class 0, each in subqueue order.
    float* gamma = reserve_floats(&call_storage, 2 * (size_t)n);
    float* gain = gamma + n;
    const float call_gain = admit_path_gain(ADMIT_DISTANCE);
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

int tarq_admit_counts(int n_other, int n_class0, float* powers) {
    const int n = n_other + n_class0;
    float* gamma = reserve_floats(&call_storage, 2 * (size_t)n);
    float* gain = gamma + n;
    fill_call_order(gamma, gain, n_other, n);
    const PowerSystem sys = {n, n_other, gamma, gain, -ADMIT_CROSS_COUPLING};
    return power_system_admit(&sys, nullptr, powers);
}

int cell_admit(int cell) {
    const int n = (int)prim_subq_stat(cell, 0);
    int* service = (int*)inva_scratch_reserve(&service_storage, sizeof(int) * ((size_t)n + 1));
    int n_other = 0;
    for (int i = 0; i < n; i++) {
        service[i] = 0;
        prim_pk_nfd_get(prim_subq_pk_access(cell, i), "service", &service[i]);
        if (service[i] != 0) n_other++;
    }
    // Untraced, the system is fixed by the class counts alone; traced, every
    // test runs so that its trace points print as they always did.
    if (!SimE_Debug && admission_memo_enabled()) return admission_memo_decide(n_other, n - n_other);
    const AdmitTrace trace = {1, cell};
    return tarq_admit_services(service, n, &trace, nullptr);
}
