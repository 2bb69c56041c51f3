// The future-event sets alone, each implementation in the same run: the
// classic hold model (K pending events; each pop schedules one more at an
// exponential distance) for K = 10, 1 000 and 100 000, and the same with
// one event in four cancelled before its time (the calls' timers of the
// cell controller are cancelled at handovers and ends). Items per second
// are hold operations (one pop and one schedule).
//
//   taskset -c 3 bench_event_set --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/heap_event_set.h"
#include "core/ordered_event_set.h"

namespace {

using cellsim::core::EventPayload;
using cellsim::core::HeapEventSet;
using cellsim::core::OrderedEventSet;

// Precomputed draws so the generator's cost stays out of the loop.
std::vector<double> distances(size_t n) {
    std::mt19937_64 gen(42);
    std::exponential_distribution<double> exp(1.0);
    std::vector<double> d(n);
    for (double& x : d) x = exp(gen);
    return d;
}

template <class Set>
void hold(benchmark::State& state) {
    const auto k = static_cast<size_t>(state.range(0));
    const bool cancelling = state.range(1) != 0;
    const std::vector<double> d = distances(1 << 16);
    Set set;
    EventPayload p;
    size_t i = 0;
    for (size_t j = 0; j < k; ++j) set.schedule(d[i++ & 0xffff], p);
    std::vector<EventHandle> victims;
    double now = 0;
    for (auto _ : state) {
        set.pop(1e300, now, p);
        EventHandle h = set.schedule(now + d[i++ & 0xffff], p);
        if (cancelling) {
            // Every fourth event is cancelled one hold later and replaced.
            if ((i & 3) == 0) victims.push_back(h);
            else if (!victims.empty()) {
                if (set.cancel(victims.back())) set.schedule(now + d[i++ & 0xffff], p);
                victims.pop_back();
            }
        }
        benchmark::DoNotOptimize(now);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t cancel : {0, 1})
        for (int64_t k : {10, 1000, 100000}) b->Args({k, cancel});
    b->ArgNames({"K", "cancel"});
}

}  // namespace

BENCHMARK_TEMPLATE(hold, HeapEventSet)->Apply(sizes);
BENCHMARK_TEMPLATE(hold, OrderedEventSet)->Apply(sizes);

BENCHMARK_MAIN();
