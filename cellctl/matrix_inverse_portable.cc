// Portable kernels of the inversion and the power product: plain double
// arithmetic, any processor.
#include "cellctl/matrix_inverse_kernels.h"

static void eliminate_portable(float* a, int n, int s, const double* prow, const float* factor) {
    for (int m = 0; m < n; m++) {
        if (m == s) continue;
        const double f = factor[m];
        float* row = a + (long)m * n;
        for (int j = 0; j < n; j++) row[j] = (float)((double)row[j] - f * prow[j]);
    }
}

// Four rows at a time for independent work per column; each row's sum
// stays sequential in c.
static void power_rows_portable(const float* w, const float* noise, float* p, int n) {
    int r = 0;
    for (; r + 4 <= n; r += 4) {
        const float* w0 = w + (long)r * n;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int c = 0; c < n; c++) {
            const double x = noise[c];
            s0 = (float)((double)w0[c] * x + (double)s0);
            s1 = (float)((double)w0[n + c] * x + (double)s1);
            s2 = (float)((double)w0[2 * n + c] * x + (double)s2);
            s3 = (float)((double)w0[3 * n + c] * x + (double)s3);
        }
        p[r] = s0;
        p[r + 1] = s1;
        p[r + 2] = s2;
        p[r + 3] = s3;
    }
    for (; r < n; r++) {
        float acc = 0.0f;
        for (int c = 0; c < n; c++) acc = (float)((double)w[(long)r * n + c] * (double)noise[c] + (double)acc);
        p[r] = acc;
    }
}

const InvaKernels inva_kernels_portable = {eliminate_portable, power_rows_portable};
