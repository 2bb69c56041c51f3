// The admission tests' inversion and power product: reference against the
// fast path (automatic choice, and each kernel set forced), on the
// single-mode (TARQ) and UMTS systems of cells holding N calls.
//
// Each iteration copies the cell's matrix into the working matrix, as the
// admission tests do, and inverts it; the copy is a few microseconds at
// N = 200. Run with --benchmark_repetitions=5 for mean and spread.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "cellctl/matrix_inverse.h"
#include "cellctl/power_product.h"
#include "runtime/kernel.h"

// The kernel's debugger is not attached: no trace point fires.
extern "C" {
int SimE_Debug = 0;
int SimE_Console_Off = 0;
void prim_prg_odb_bkpt(const char*) {}
int prim_prg_odb_ltrace_active(const char*) { return 0; }
}

namespace {

enum Structure { TARQ = 0, UMTS = 1 };

// A third of the calls of the other class, the rest class 0, at distances
// spread between 700 m and 1300 m (gains about 4e-12 to 3.5e-13).
std::vector<float> cell_matrix(Structure structure, int n) {
    const int n_other = n / 3;
    std::vector<float> gain(n), gamma(n);
    for (int k = 0; k < n; k++) {
        gain[k] = (float)pow(700.0 + 600.0 * ((k * 37) % n) / n, -4.0);
        gamma[k] = k < n_other ? 0.0203125f : 0.0546875f;
    }
    const float alpha = 0.5f;
    std::vector<float> a((size_t)n * n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            float& x = a[(size_t)r * n + c];
            if (structure == TARQ) {
                if (r == c) x = (float)((double)gain[c] / (double)gamma[c]);
                else if ((r < n_other) == (c < n_other)) x = (float)(-((double)gain[c] * 0.1));
                else x = (float)((double)gain[c] * -0.7);
            } else {
                if (r == c) x = gain[r];
                else x = (float)(-((double)alpha * (double)gamma[r] * (double)gain[c]));
            }
        }
    return a;
}

const char* structure_name(int s) { return s == TARQ ? "tarq" : "umts"; }

template <void (*Invert)(float*, int)>
void invert(benchmark::State& state, int path) {
    const Structure structure = (Structure)state.range(0);
    const int n = (int)state.range(1);
    if (path != INVA_PATH_AUTO && !inva_select_path(path)) {
        state.SkipWithError("path not supported by this processor");
        return;
    }
    if (path == INVA_PATH_AUTO) inva_select_path(INVA_PATH_AUTO);
    const std::vector<float> a = cell_matrix(structure, n);
    std::vector<float> w(a.size());
    const long reference_before = inva_reference_runs();
    for (auto _ : state) {
        memcpy(w.data(), a.data(), a.size() * sizeof(float));
        Invert(w.data(), n);
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
    // A fast run that fell back to the reference would not be measuring
    // the fast path.
    state.counters["fallbacks"] = (double)(inva_reference_runs() - reference_before);
    state.SetLabel(structure_name(structure));
    inva_select_path(INVA_PATH_AUTO);
}

void BM_inva_reference(benchmark::State& state) { invert<inva_reference>(state, INVA_PATH_AUTO); }
void BM_inva_fast(benchmark::State& state) { invert<inva>(state, INVA_PATH_AUTO); }
void BM_inva_fast_avx2(benchmark::State& state) { invert<inva>(state, INVA_PATH_AVX2); }
void BM_inva_fast_portable(benchmark::State& state) { invert<inva>(state, INVA_PATH_PORTABLE); }

template <void (*Product)(const float*, const float*, float*, int)>
void product(benchmark::State& state) {
    const int n = (int)state.range(1);
    std::vector<float> w = cell_matrix((Structure)state.range(0), n);
    inva(w.data(), n);
    std::vector<float> noise(n, 3.7632e-15f), p(n);
    for (auto _ : state) {
        Product(w.data(), noise.data(), p.data(), n);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(structure_name((int)state.range(0)));
}

void BM_power_product_reference(benchmark::State& state) { product<power_product_reference>(state); }
void BM_power_product_fast(benchmark::State& state) { product<power_product>(state); }

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"umts", "n"});
    for (int s : {TARQ, UMTS})
        for (int n : {20, 50, 100, 180, 200}) b->Args({s, n});
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_inva_reference)->Apply(sizes);
BENCHMARK(BM_inva_fast)->Apply(sizes);
BENCHMARK(BM_inva_fast_avx2)->Apply(sizes);
BENCHMARK(BM_inva_fast_portable)->Apply(sizes);
BENCHMARK(BM_power_product_reference)->Apply(sizes);
BENCHMARK(BM_power_product_fast)->Apply(sizes);

BENCHMARK_MAIN();
