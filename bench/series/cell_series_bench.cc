// What the per-cell series (`run --cell-series`) cost against the series
// sampled without them: the shipped default scenario (16 cells, 289
// samples) and the 256-cell TARQ network of the golden runs (1800 s, 37
// samples), each run and recorded in a new results file as `cellsim run`
// does it, the two ways alternating in one process:
//   series   series_interval's columns only (the controller's counters, the
//            streams, the occupancy)
//   cells    the same and each cell's four columns
// Per way: the run's CPU time (the sampling is in the run), the wall time
// of recording it (the disk decides: --dir), fastest and median of --reps,
// the values recorded and the file's size; then the ratio cells / series.
// Both ways must give the same scalars and statistics. Pin it to one core:
//
//   taskset -c 3 bench_cell_series [--reps N] [--dir DIR]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace fs = std::filesystem;

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Way {
    const char* name;
    bool cells;
    std::vector<double> run_cpu, write_wall;
    uint64_t values = 0;
    uintmax_t bytes = 0;
    std::string results;  // scalars and statistics as text, for the comparison
};

std::string results_text(const cellsim::RunResults& r) {
    std::string out;
    char buf[128];
    for (const auto& s : r.scalars) {
        std::snprintf(buf, sizeof buf, "%.17g", s.value);
        out += s.module + "|" + s.name + "|" + buf + "\n";
    }
    for (const auto& s : r.statistics) {
        std::snprintf(buf, sizeof buf, "%llu %.17g %.17g", static_cast<unsigned long long>(s.count), s.mean, s.sum);
        out += s.module + "|" + s.name + "|" + buf + "\n";
    }
    return out;
}

void once(Way& w, const cellsim::Scenario& sc, const std::string& path) {
    cellsim::RunOptions opt;
    opt.console_off = true;
    opt.cell_series = w.cells;
    const double c0 = cpu_seconds();
    const cellsim::RunResults res = cellsim::run_simulation(sc, opt);
    w.run_cpu.push_back(cpu_seconds() - c0);
    if (res.status != cellsim::RunStatus::Completed) {
        std::fprintf(stderr, "bench_cell_series: the run did not complete\n");
        std::exit(1);
    }
    cellsim::RunRecord rec;
    rec.scenario = sc.path;
    rec.seed = sc.sim.seed;
    rec.status = "completed";
    rec.complete = true;
    rec.start_time = rec.end_time = "2027-01-03T00:00:00Z";
    rec.attrs = {{"host", "bench"}, {"scenario hash", std::string(64, '0')}};
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    const auto t0 = std::chrono::steady_clock::now();
    {
        cellsim::ResultsDb db(path, cellsim::ResultsDb::Access::ReadWriteDeferred);
        db.write_run(rec, res);
    }
    w.write_wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    w.values = res.series ? res.series->rows() * res.series->columns().size() : 0;
    w.bytes = fs::file_size(path);
    w.results = results_text(res);
}

double fastest(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 11;
    std::string dir = fs::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_cell_series [--reps N] [--dir DIR]\n");
            return 2;
        }
    }
    struct Case {
        const char* name;
        std::vector<std::string> sets;
    } cases[] = {
        {"default scenario (16 cells, 14400 s)", {}},
        {"256 cells (1800 s)",
         {"net.queue.Network Grid Size=16", "net.source.number of cells=256",
          "net.source.Call Interarrival Time=exponential (0.0625)", "simulation.duration=1800"}},
    };
    const std::string path = (fs::path(dir) / "bench_cell_series.db").string();
    int status = 0;
    for (const Case& c : cases) {
        cellsim::Scenario sc = cellsim::load_scenario(std::string(CELLSIM_SHIPPED_SCENARIOS) + "/tarq.toml");
        for (const std::string& s : c.sets) cellsim::apply_override(sc, s);
        Way ways[] = {{"series", false, {}, {}, 0, 0, {}}, {"cells", true, {}, {}, 0, 0, {}}};
        for (Way& w : ways) once(w, sc, path);  // warm-up round, not counted
        for (Way& w : ways) w.run_cpu.clear(), w.write_wall.clear();
        for (int r = 0; r < reps; ++r)
            for (Way& w : ways) once(w, sc, path);
        std::printf("%s, %d repetitions\n", c.name, reps);
        std::printf("  %-7s %12s %12s %12s %12s %10s %10s\n", "way", "run fastest", "run median", "write fastest",
                    "write median", "values", "file KiB");
        for (const Way& w : ways)
            std::printf("  %-7s %10.2f ms %10.2f ms %10.2f ms %10.2f ms %10llu %10.0f\n", w.name,
                        1e3 * fastest(w.run_cpu), 1e3 * median(w.run_cpu), 1e3 * fastest(w.write_wall),
                        1e3 * median(w.write_wall), static_cast<unsigned long long>(w.values),
                        static_cast<double>(w.bytes) / 1024);
        auto total = [](const Way& w) { return median(w.run_cpu) + median(w.write_wall); };
        std::printf("  cells / series: run %.3f, write %.3f, run and write %.3f (medians)\n",
                    median(ways[1].run_cpu) / median(ways[0].run_cpu),
                    median(ways[1].write_wall) / median(ways[0].write_wall), total(ways[1]) / total(ways[0]));
        if (ways[0].results != ways[1].results) {
            std::printf("  the scalars or statistics differ between the two ways\n");
            status = 1;
        }
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    return status;
}
