// What recording one run in a new results file costs, as `cellsim run`
// does it: open (before the run), write the run, close. The results are
// those of the shipped default scenario (its sampled series included),
// run once; then, alternating in one process, the two ways to open:
//   eager     ResultsDb::Access::ReadWrite: the schema is created at open
//             (the empty file switched to the write-ahead log, the schema
//             committed), then the run, then the checkpoint on close: ten
//             syncs
//   deferred  ResultsDb::Access::ReadWriteDeferred: nothing at open, the
//             schema and the run in one transaction through the rollback
//             journal: four syncs; what `cellsim run` does
// Both are as durable (synchronous FULL: the run is on disk when the
// commit returns) and as atomic. The figure is wall time, which the disk
// sets: run it on the disk where results go (--dir), pinned to one core,
// and compare medians.
//
//   bench_results_write [--reps N] [--dir DIR]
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

double write_once(const std::string& path, cellsim::ResultsDb::Access access, const cellsim::RunRecord& rec,
                  const cellsim::RunResults& res) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    const auto t0 = std::chrono::steady_clock::now();
    {
        cellsim::ResultsDb db(path, access);
        db.write_run(rec, res);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 15;
    std::string dir = fs::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_results_write [--reps N] [--dir DIR]\n");
            return 2;
        }
    }
    const cellsim::Scenario sc = cellsim::load_scenario(std::string(CELLSIM_SHIPPED_SCENARIOS) + "/tarq.toml");
    cellsim::RunOptions opt;
    opt.console_off = true;
    const cellsim::RunResults res = cellsim::run_simulation(sc, opt);
    if (res.status != cellsim::RunStatus::Completed) {
        std::fprintf(stderr, "bench_results_write: the run did not complete\n");
        return 1;
    }
    cellsim::RunRecord rec;
    rec.scenario = sc.path;
    rec.seed = sc.sim.seed;
    rec.status = "completed";
    rec.complete = true;
    rec.start_time = rec.end_time = "2026-12-22T00:00:00Z";
    rec.attrs = {{"host", "bench"}, {"scenario hash", std::string(64, '0')}};

    const std::string path = (fs::path(dir) / "bench_results_write.db").string();
    struct Way {
        const char* name;
        cellsim::ResultsDb::Access access;
        std::vector<double> walls;
    } ways[] = {{"eager", cellsim::ResultsDb::Access::ReadWrite, {}},
                {"deferred", cellsim::ResultsDb::Access::ReadWriteDeferred, {}}};
    for (Way& w : ways) write_once(path, w.access, rec, res);  // warm-up
    for (int i = 0; i < reps; ++i)
        for (Way& w : ways) w.walls.push_back(write_once(path, w.access, rec, res));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);

    size_t rows = 0;
    if (res.series) rows = res.series->rows() * res.series->columns().size();
    std::printf(
        "one run of scenarios/tarq.toml (%zu scalars, %zu sampled values) into a new file in %s, %d runs each\n",
        res.scalars.size(), rows, dir.c_str(), reps);
    std::printf("%10s %12s %12s\n", "open", "best (s)", "median (s)");
    double median[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<double> s = ways[k].walls;
        std::sort(s.begin(), s.end());
        median[k] = s[s.size() / 2];
        std::printf("%10s %12.4f %12.4f\n", ways[k].name, s.front(), median[k]);
    }
    std::printf("eager/deferred (medians): %.2fx\n", median[0] / median[1]);
    return 0;
}
