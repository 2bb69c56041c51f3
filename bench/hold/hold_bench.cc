// The hold benchmark: K pending events, each one that runs schedules one
// more at an exponential distance, through the real kernel and a real
// model plug-in (core_hold). Reports events per second of wall time for
// K = 10, 1 000 and 100 000: one warm-up run, then the mean and standard
// deviation over repeated runs.
//
//   bench_hold [events-per-run] [repetitions]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {

cellsim::Scenario hold_scenario(int k, double events) {
    using namespace cellsim;
    Scenario sc;
    sc.sim.libraries = {"core_hold"};
    sc.sim.model_dirs = {CELLSIM_HOLD_PLUGIN_DIR};
    sc.sim.seed = 1;
    // Mean distance K: about one event per unit of simulated time.
    sc.sim.duration = events;
    Module m;
    m.name = "hold";
    m.process = "core_hold";
    m.attributes = {{"K", int64_t{k}, {}}, {"Mean", static_cast<double>(k), {}}};
    sc.nodes.push_back(Node{"n", {}, {m}, {}});
    return sc;
}

double events_per_second(const cellsim::Scenario& sc, uint64_t* events) {
    const auto t0 = std::chrono::steady_clock::now();
    cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != cellsim::RunStatus::Completed) {
        std::fprintf(stderr, "bench_hold: the run did not complete (%s)\n", cellsim::run_status_name(r.status));
        std::exit(1);
    }
    *events = r.events;
    return static_cast<double>(r.events) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const double events = argc > 1 ? std::atof(argv[1]) : 2e6;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("%10s %12s %16s %14s\n", "K", "events/run", "events/s (mean)", "spread (sd)");
    for (int k : {10, 1000, 100000}) {
        const cellsim::Scenario sc = hold_scenario(k, events);
        uint64_t n = 0;
        events_per_second(sc, &n);  // warm-up: library load, page faults
        std::vector<double> rates;
        for (int i = 0; i < reps; ++i) rates.push_back(events_per_second(sc, &n));
        double mean = 0, var = 0;
        for (double r : rates) mean += r / reps;
        for (double r : rates) var += (r - mean) * (r - mean) / (reps > 1 ? reps - 1 : 1);
        std::printf("%10d %12llu %16.3e %13.1f%%\n", k, static_cast<unsigned long long>(n), mean,
                    100.0 * std::sqrt(var) / mean);
    }
    return 0;
}
