// What a sampled series costs to store, per vectorData row (one column of
// one sample), the two ways of kernel/results' write_series alternating in
// one process on the same series:
//   row-by-row  one prepared single-row INSERT per row, in sample order,
//               SQLite checking each row's foreign key: the reference
//   batched     one INSERT ... SELECT per buffer of rows (VectorRows:
//               the rows read by SQLite through a table-valued function
//               over the buffer), a chunk of samples column by column, no
//               foreign key checked per row (the vectors are the ones just
//               inserted): what runs write (ResultsDb::write_run)
// Each write goes into a fresh file whose schema and run row are already
// there, through the write-ahead log as a file holding runs is written,
// inside a transaction already open (as write_run's other rows leave it);
// the figure is the time of write_series up to the COMMIT (reading the
// series back from its spool included), per row, and the COMMIT apart
// (the disk's: it writes the pages, then syncs).
//
// Then the shipped scenarios: each run (the series sampled as the run
// does), its series written both ways, and each write's share of the run.
//
//   bench_series_write [--reps N] [--rows N] [--dir DIR] [--no-scenarios] [--columns C ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cellsim/results_db.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "results/sqlite_statement.h"
#include "results/vector_rows.h"

namespace fs = std::filesystem;
using cellsim::results_detail::SeriesInsert;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Counters as a run samples them: growing integers, one column NaN now
// and then (a ratio with a zero denominator).
std::unique_ptr<cellsim::SampledSeries> counter_series(size_t columns, size_t rows) {
    std::vector<cellsim::SampledSeries::Column> cols;
    for (size_t c = 0; c < columns; ++c) cols.push_back({"net.queue", "counter " + std::to_string(c)});
    auto s = std::make_unique<cellsim::SampledSeries>(std::move(cols));
    std::vector<double> v(columns, 0.0);
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) v[c] += static_cast<double>((r * 7 + c * 3) % 11);
        const double keep = v[0];
        if (r % 97 == 0) v[0] = std::numeric_limits<double>::quiet_NaN();
        s->append(50.0 * static_cast<double>(r + 1), v.data());
        v[0] = keep;
    }
    return s;
}

struct Timing {
    double insert = 0, commit = 0;
};

// A fresh file with the schema and one run, then the series in one
// transaction on a connection of its own.
Timing write_once(const std::string& path, const cellsim::SampledSeries& series, SeriesInsert how) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    int64_t run_id = 0;
    {
        cellsim::ResultsDb db(path, cellsim::ResultsDb::Access::ReadWrite);
        cellsim::RunRecord rec;
        rec.scenario = "bench";
        rec.status = "completed";
        rec.complete = true;
        run_id = db.write_run(rec, cellsim::RunResults{});
        db.close();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "bench_series_write: cannot open %s\n", path.c_str());
        std::exit(1);
    }
    namespace rd = cellsim::results_detail;
    rd::register_vector_rows(db, path);  // as a ResultsDb writer's connection has it
    // As a write into a file that holds runs (ResultsDb::Impl::use_wal):
    // through the write-ahead log, so no page is copied to a journal before
    // the commit (nor in a new file's first write, whose pages are all new).
    rd::exec(db, path, "PRAGMA journal_mode = WAL");
    // As write_run: a write that only adds rows checks each vector once
    // (VectorRows::finish), not each row.
    rd::exec(db, path, how == SeriesInsert::Batched ? "PRAGMA foreign_keys = OFF" : "PRAGMA foreign_keys = ON");
    Timing t;
    // As inside write_run: the transaction open, the schema read and the
    // file's journal started by the run's other rows, which come first.
    rd::exec(db, path, "BEGIN IMMEDIATE");
    rd::exec(db, path, "SELECT count(*) FROM vector");
    rd::exec(db, path,
             "INSERT INTO runAttr (runId, name, value) VALUES (" + std::to_string(run_id) + ", 'bench', 'x')");
    const auto t0 = Clock::now();
    rd::write_series(db, path, run_id, series, how);
    const auto t1 = Clock::now();
    rd::exec(db, path, "COMMIT");
    const auto t2 = Clock::now();
    sqlite3_close(db);
    t.insert = seconds(t0, t1);
    t.commit = seconds(t1, t2);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void compare_ways(const std::string& path, size_t columns, size_t rows, int reps) {
    const auto series = counter_series(columns, rows);
    const double n = static_cast<double>(columns * rows);
    struct Way {
        const char* name;
        SeriesInsert how;
        std::vector<double> insert, commit;
    } ways[] = {{"row-by-row", SeriesInsert::RowByRow, {}, {}}, {"batched", SeriesInsert::Batched, {}, {}}};
    for (Way& w : ways) write_once(path, *series, w.how);  // warm-up
    for (int i = 0; i < reps; ++i)
        for (Way& w : ways) {
            const Timing t = write_once(path, *series, w.how);
            w.insert.push_back(t.insert);
            w.commit.push_back(t.commit);
        }
    std::printf("%zu columns x %zu samples = %.0f rows, %d writes each\n", columns, rows, n, reps);
    std::printf("%12s %16s %16s %14s\n", "way", "us/row (median)", "us/row (best)", "commit (ms)");
    for (const Way& w : ways)
        std::printf("%12s %16.3f %16.3f %14.2f\n", w.name, median(w.insert) / n * 1e6,
                    *std::min_element(w.insert.begin(), w.insert.end()) / n * 1e6, median(w.commit) * 1e3);
    std::printf("row-by-row/batched (medians): %.2fx\n\n", median(ways[0].insert) / median(ways[1].insert));
}

void shipped_share(const std::string& path, const std::string& scenario, int reps) {
    const cellsim::Scenario sc = cellsim::load_scenario(scenario);
    cellsim::RunOptions opt;
    opt.console_off = true;
    std::vector<double> runs, by_row, batched;
    size_t rows = 0;
    for (int i = 0; i < std::max(1, reps / 3); ++i) {
        const auto t0 = Clock::now();
        const cellsim::RunResults res = cellsim::run_simulation(sc, opt);
        runs.push_back(seconds(t0, Clock::now()));
        if (res.status != cellsim::RunStatus::Completed || !res.series) {
            std::printf("%-24s (no completed run with a series)\n", fs::path(scenario).filename().c_str());
            return;
        }
        rows = res.series->rows() * res.series->columns().size();
        for (int j = 0; j < 3; ++j) {
            by_row.push_back(write_once(path, *res.series, SeriesInsert::RowByRow).insert);
            batched.push_back(write_once(path, *res.series, SeriesInsert::Batched).insert);
        }
    }
    const double run = median(runs);
    std::printf("%-24s %8zu %10.4f %12.6f %8.2f %% %12.6f %8.2f %%\n", fs::path(scenario).filename().c_str(), rows, run,
                median(by_row), 100.0 * median(by_row) / run, median(batched), 100.0 * median(batched) / run);
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 9;
    size_t rows = 20000;
    std::vector<size_t> widths;
    bool scenarios = true;
    std::string dir = fs::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) rows = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
        else if (std::strcmp(argv[i], "--no-scenarios") == 0) scenarios = false;
        else if (std::strcmp(argv[i], "--columns") == 0 && i + 1 < argc) {
            while (i + 1 < argc && argv[i + 1][0] != '-') widths.push_back(std::max(1, std::atoi(argv[++i])));
        } else {
            std::fprintf(
                stderr,
                "usage: bench_series_write [--reps N] [--rows N] [--dir DIR] [--no-scenarios] [--columns C ...]\n");
            return 2;
        }
    }
    if (widths.empty()) widths = {6, 256};
    const std::string path = (fs::path(dir) / "bench_series_write.db").string();
    std::printf("sampled series into a results file in %s: write_series in an open transaction, per vectorData row\n\n",
                dir.c_str());
    for (size_t w : widths) compare_ways(path, w, std::max<size_t>(1, rows * 6 / w), reps);

    if (scenarios) {
        std::printf("the shipped scenarios: the series' write (to its commit) against the run, both ways\n");
        std::printf("%-24s %8s %10s %12s %10s %12s %10s\n", "scenario", "rows", "run (s)", "row-by-row", "share",
                    "batched", "share");
        for (const char* name : {"tarq.toml", "tarq-dual.toml", "tarq-linked.toml", "umts.toml"})
            shipped_share(path, std::string(CELLSIM_SHIPPED_SCENARIOS) + "/" + name, reps);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
    return 0;
}
