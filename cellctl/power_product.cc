// The power vector of the admission tests.
#include "cellctl/power_product.h"

void power_product_reference(const float* w, const float* noise, float* p, int n) {
    for (int r = 0; r < n; r++) {
        p[r] = 0.0f;
        for (int c = 0; c < n; c++)
            p[r] = (float)((double)w[r * n + c] * (double)noise[c] + (double)p[r]);
    }
}

void power_product(const float* w, const float* noise, float* p, int n) {
    power_product_reference(w, noise, p, n);
}
