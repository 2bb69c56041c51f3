// The power vector of the admission tests.
#include "cellctl/power_product.h"

#include <math.h>
#include <stddef.h>

#include "cellctl/matrix_inverse_kernels.h"

// One row in column order: P = W * noise + P, in double, stored as float.
float power_row_reference(const float* row, const float* noise, int n) {
    float p = 0.0f;
    for (int c = 0; c < n; c++) p = (float)((double)row[c] * (double)noise[c] + (double)p);
    return p;
}

void power_product_reference(const float* w, const float* noise, float* p, int n) {
    for (int r = 0; r < n; r++) p[r] = power_row_reference(w + (size_t)r * n, noise, n);
}

// The vector kernels fuse each multiply-and-add into one double FMA, which
// gives the same bits while no NaN appears (the product of two floats is
// exact in double). Which of two NaNs an FMA passes on is not the order
// the sequential code keeps, so a row whose power comes out NaN is summed
// again sequentially. An infinity never leaves a sum except as a NaN, so
// every other row met only finite values or the same infinities.
void power_product(const float* w, const float* noise, float* p, int n) {
    if (n <= 0) return;
    inva_kernels()->power_rows(w, noise, p, n);
    for (int r = 0; r < n; r++)
        if (isnan(p[r])) p[r] = power_row_reference(w + (size_t)r * n, noise, n);
}
