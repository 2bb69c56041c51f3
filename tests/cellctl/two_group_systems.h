// Two-group admission systems for the tests of the inversion by shared
// rows and of the certified decision: shaped like both libraries' tests
// (TARQ and UMTS couplings, gains from distances), with signed-zero
// couplings, or general and sparse with pivots of either sign.
#ifndef CELLSIM_TESTS_CELLCTL_TWO_GROUP_SYSTEMS_H
#define CELLSIM_TESTS_CELLCTL_TWO_GROUP_SYSTEMS_H

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/admission_test.h"
#include "cellctl/matrix_inverse.h"
#include "cellctl/matrix_inverse_groups.h"

namespace two_group_systems {

enum Shape { Tarq, Umts, TarqWithZeros, General, Sparse };

// A two-group system by its shared rows: off[0] for rows r < q, off[1] for
// rows r >= q, diag.
struct Groups {
    int n = 0, q = 0;
    std::vector<float> off0, off1, diag;
    std::vector<float> full() const {
        std::vector<float> a((size_t)n * n + 1);
        two_groups_fill(a.data(), n, q, off0.data(), off1.data(), diag.data());
        return a;
    }
};

// The admission tests' systems for calls at the given distances, the
// first q of the other class.
inline Groups admission_system(const std::vector<float>& distance, int q, double alpha, bool umts) {
    Groups g;
    g.n = (int)distance.size();
    g.q = q;
    std::vector<float> gain(g.n), gamma(g.n);
    for (int c = 0; c < g.n; c++) {
        gain[c] = admit_path_gain(distance[c]);
        gamma[c] = c < q ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
    }
    const PowerSystem sys = {g.n, q, gamma.data(), gain.data(), -alpha};
    for (int c = 0; c < g.n; c++) {
        if (umts) {
            g.off0.push_back((float)(-((alpha * (double)ADMIT_GAMMA_OTHER) * (double)gain[c])));
            g.off1.push_back((float)(-((alpha * (double)ADMIT_GAMMA_CLASS0) * (double)gain[c])));
            g.diag.push_back(gain[c]);
        } else {
            g.off0.push_back(power_system_coupling(&sys, 1, c));
            g.off1.push_back(power_system_coupling(&sys, 0, c));
            g.diag.push_back(power_system_entry(&sys, c, c));
        }
    }
    return g;
}

inline Groups random_system(std::mt19937_64& rng, int n, int q, Shape shape) {
    std::uniform_real_distribution<double> u(0, 1);
    if (shape == Tarq || shape == Umts || shape == TarqWithZeros) {
        std::vector<float> distance(n);
        for (float& d : distance) d = (float)(10 + 990 * u(rng));
        Groups g = admission_system(distance, q, 0.1 + 0.9 * u(rng), shape == Umts);
        if (shape == TarqWithZeros)
            for (int c = 0; c < n; c++) {
                if (u(rng) < 0.2) g.off0[c] = u(rng) < 0.5 ? 0.0f : -0.0f;
                if (u(rng) < 0.2) g.off1[c] = u(rng) < 0.5 ? 0.0f : -0.0f;
            }
        return g;
    }
    Groups g;
    g.n = n;
    g.q = q;
    for (int c = 0; c < n; c++) {
        float a = (float)(u(rng) - 0.5), b = (float)(u(rng) - 0.5);
        // Mostly zeros: factors stay 0 or -0 through many steps.
        if (shape == Sparse && u(rng) < 0.85) a = u(rng) < 0.5 ? 0.0f : -0.0f;
        if (shape == Sparse && u(rng) < 0.85) b = u(rng) < 0.5 ? 0.0f : -0.0f;
        g.off0.push_back(a);
        g.off1.push_back(b);
        g.diag.push_back((float)((u(rng) < 0.5 ? -4 : 4) + u(rng)));
    }
    return g;
}

inline bool same_bits(const float* a, const float* b, int count) {
    return std::memcmp(a, b, sizeof(float) * count) == 0;
}

// Runs body on every kernel set this processor has.
template <class Body>
void on_every_kernel_set(Body body) {
    for (int path : {INVA_PATH_PORTABLE, INVA_PATH_AVX2}) {
        if (!inva_select_path(path)) continue;
        SCOPED_TRACE(path == INVA_PATH_AVX2 ? "AVX2 kernels" : "portable kernels");
        body();
    }
    inva_select_path(INVA_PATH_AUTO);
}

// The right-hand side: the TARQ test's constant, the UMTS test's
// constant times each call's GAMMA.
inline std::vector<float> noise_of(const Groups& g, bool umts) {
    std::vector<float> noise(g.n, ADMIT_NOISE);
    if (umts)
        for (int k = 0; k < g.n; k++)
            noise[k] = (float)((double)(k < g.q ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0) * 3.7632e-15);
    return noise;
}

}  // namespace two_group_systems

#endif
