// Gauss-Jordan inversion of the admission matrices, reference and fast.
#include "cellctl/matrix_inverse.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/matrix_inverse_scratch.h"
#include "runtime/kernel.h"

// Reference working matrix B, grown to the largest n seen.
static InvaScratch reference_b;

static void print_rows(const float* m, int n) {
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) printf("%e\t", m[i * n + j]);
        printf("\n");
    }
}

void inva_reference(float* a, int n) {
    if (SimE_Debug) prim_prg_odb_bkpt("inva");
    if (SimE_Debug && prim_prg_odb_ltrace_active("inva")) {
        printf("row=%d", n);
        // The address is shown as the 32-bit hexadecimal word it always was.
        printf(" \n  the adress of a= %0x\n a =[", (unsigned)(uintptr_t)a);
        print_rows(a, n);
        printf("]");
    }
    if (n < 0) n = 0;
    float* b = (float*)inva_scratch_reserve(&reference_b, (size_t)n * (size_t)n * sizeof(float));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) b[i * n + j] = i == j ? 1.0f : 0.0f;

    for (int s = 0; s < n; s++) {
        float pivot = a[s * n + s];
        for (int j = 0; j < n; j++) {
            a[s * n + j] = (float)((double)a[s * n + j] / (double)pivot);
            b[s * n + j] = (float)((double)b[s * n + j] / (double)pivot);
        }
        for (int m = 0; m < n; m++) {
            if (m == s) continue;
            float factor = a[m * n + s];
            for (int j = 0; j < n; j++) {
                a[m * n + j] = (float)((double)a[m * n + j] - (double)factor * (double)a[s * n + j]);
                b[m * n + j] = (float)((double)b[m * n + j] - (double)factor * (double)b[s * n + j]);
            }
        }
    }

    if (SimE_Debug) prim_prg_odb_bkpt("inv");
    if (SimE_Debug && prim_prg_odb_ltrace_active("inv")) {
        printf(" \n B =[");
        print_rows(b, n);
        printf("]");
        printf(" \n a =[");
        print_rows(a, n);
        printf("]");
    }
    if (n > 0) memcpy(a, b, (size_t)n * (size_t)n * sizeof(float));
}

void inva(float* a, int n) { inva_reference(a, n); }

int inva_select_path(int path) { return path == INVA_PATH_AUTO || path == INVA_PATH_PORTABLE; }
int inva_current_path(void) { return INVA_PATH_PORTABLE; }
