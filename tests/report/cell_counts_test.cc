// The kernel's per-subqueue counts behind the report's per-cell admitted
// and refused calls: a packet taken out of a subqueue in the event that
// put it there is a call the cell's admission test refused, so over the
// cells they add up to the controller's own drops (new calls and
// handovers), for every library and test, over the whole run under the
// plain names and from the warm-up on under the " (window)" ones.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cellsim/results_db.h"
#include "cellsim/sampled_series.h"
#include "run_cellsim.h"

namespace {

struct Case {
    const char* scenario;
    const char* suffix;  // of the controller's scalar names
    bool warmup;
};

TEST(CellCounts, RefusedCallsOverTheCellsAreTheControllersDrops) {
    const Case cases[] = {{"tarq.toml", "", false},
                          {"umts.toml", "(UMTS)", false},
                          {"tarq-dual.toml", "(TARQ)", false},
                          {"tarq.toml", "", true}};
    const std::string dir = cellsim_test::fresh_dir("cell_counts");
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.warmup ? " with a warm-up" : ""));
        const std::string db = dir + "/run" + std::to_string(++k) + ".db";
        std::vector<std::string> args = {"run",       std::string(CELLSIM_SOURCE_DIR) + "/scenarios/" + c.scenario,
                                         "--set",     "simulation.duration=5000",
                                         "--out",     db,
                                         "--console", "none",
                                         "--quiet"};
        args.push_back("--set");
        args.push_back(c.warmup ? "simulation.warmup=2000" : "simulation.warmup=0");
        const auto run = cellsim_test::run_cellsim(args);
        ASSERT_EQ(run.status, 0) << run.err;
        cellsim::ResultsDb results(db);
        double refused = 0, inserted = 0, cells = 0, refused_window = 0, inserted_window = 0;
        std::map<std::string, double> scalar;
        auto ends_with = [](const std::string& s, const std::string& end) { return s.ends_with(end); };
        for (const auto& s : results.read_scalars(results.list_runs().front().run_id)) {
            scalar[s.name] = s.value;
            if (!s.kernel) continue;
            if (ends_with(s.name, ".Packets Removed At Once (packets)")) refused += s.value, cells++;
            if (ends_with(s.name, ".Packets Inserted (packets)")) inserted += s.value;
            if (ends_with(s.name, ".Packets Removed At Once (packets) (window)")) refused_window += s.value;
            if (ends_with(s.name, ".Packets Inserted (packets) (window)")) inserted_window += s.value;
        }
        EXPECT_GT(cells, 0);
        const double whole = scalar[std::string("total_drop") + c.suffix];
        EXPECT_GT(whole, 0);  // the runs are loaded enough to refuse calls
        EXPECT_EQ(refused, whole);
        EXPECT_GT(inserted, refused);
        if (c.warmup) {
            const double window = scalar["newcall_drop (window)"] + scalar["handover_drop (window)"];
            EXPECT_GT(window, 0);
            EXPECT_EQ(refused_window, window);
            EXPECT_LT(inserted_window, inserted);
        } else {  // the window is the whole run
            EXPECT_EQ(refused_window, refused);
            EXPECT_EQ(inserted_window, inserted);
        }
    }
}

// The per-cell series (`run --cell-series`): at every sample, over the
// cells, the calls of both classes are the controller's occupancy series
// and the drops are its newcall_drop and handover_drop series; each cell's
// drops at the end are the calls its subqueue gave back in the event that
// put them there (the kernel's own count, so a drop counted in the wrong
// cell shows); and a run without the flag samples no cell.
TEST(CellSeries, AddUpOverTheCellsToTheControllersSeriesAtEverySample) {
    const struct {
        const char* scenario;
        const char* suffix;  // of the controller's scalar names
        int grid;
    } cases[] = {
        {"tarq.toml", "", 4}, {"umts.toml", "(UMTS)", 4}, {"tarq-dual.toml", "(TARQ)", 4}, {"tarq.toml", "", 16}};
    const std::string dir = cellsim_test::fresh_dir("cell_series");
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " grid " + std::to_string(c.grid));
        const std::string db = dir + "/run" + std::to_string(++k) + ".db";
        const int cells = c.grid * c.grid;
        std::vector<std::string> args = {
            "run",       std::string(CELLSIM_SOURCE_DIR) + "/scenarios/" + c.scenario,
            "--set",     "simulation.duration=" + std::string(c.grid == 16 ? "3000" : "4000"),
            "--set",     "simulation.warmup=0",
            "--set",     "simulation.series_interval=100",
            "--out",     db,
            "--console", "none",
            "--quiet",   "--cell-series"};
        if (c.grid == 16)
            for (const char* s : {"net.queue.Network Grid Size=16", "net.source.number of cells=256",
                                  "net.source.Call Interarrival Time=exponential (0.0625)"}) {
                args.push_back("--set");
                args.push_back(s);
            }
        const auto run = cellsim_test::run_cellsim(args);
        ASSERT_EQ(run.status, 0) << run.err;
        cellsim::ResultsDb results(db);
        const int64_t id = results.list_runs().front().run_id;
        const std::vector<cellsim::VectorRecord> vectors = results.read_vectors(id, "net.queue");
        std::map<std::string, const cellsim::VectorRecord*> by_name;
        for (const auto& v : vectors) by_name[v.name] = &v;
        std::map<std::string, double> removed_at_once, scalar;
        for (const auto& s : results.read_scalars(id)) {
            if (s.kernel && s.name.ends_with(".Packets Removed At Once (packets)")) removed_at_once[s.name] = s.value;
            scalar[s.name] = s.value;
        }

        const cellsim::VectorRecord* occupancy = by_name["Total Occupancy (packets)"];
        const cellsim::VectorRecord* newcall = by_name["newcall_drop"];
        const cellsim::VectorRecord* handover = by_name["handover_drop"];
        ASSERT_TRUE(occupancy && newcall && handover);
        const size_t rows = occupancy->times.size();
        ASSERT_GT(rows, 5u);
        EXPECT_EQ(by_name.count("Cell " + std::to_string(cells) + ".Class 0 Calls (calls)"), 0u) << "a cell too many";
        std::vector<double> calls(rows), other(rows), newcall_drops(rows), handover_drops(rows);
        for (int cell = 0; cell < cells; ++cell) {
            const std::string at = "Cell " + std::to_string(cell) + ".";
            const cellsim::VectorRecord* v[4];
            for (int q = 0; q < 4; ++q) {
                v[q] = by_name[at + cellsim::cell_series_names[q]];
                ASSERT_NE(v[q], nullptr) << at << cellsim::cell_series_names[q];
                ASSERT_EQ(v[q]->times, occupancy->times);
            }
            for (size_t r = 0; r < rows; ++r) {
                ASSERT_GE(v[0]->values[r], 0) << at << " at " << v[0]->times[r];
                ASSERT_GE(v[1]->values[r], 0) << at << " at " << v[1]->times[r];
                calls[r] += v[0]->values[r] + v[1]->values[r];
                other[r] += v[1]->values[r];
                newcall_drops[r] += v[2]->values[r];
                handover_drops[r] += v[3]->values[r];
            }
            EXPECT_EQ(v[2]->values.back() + v[3]->values.back(),
                      removed_at_once["Subqueue " + std::to_string(cell) + ".Packets Removed At Once (packets)"])
                << at;
        }
        EXPECT_EQ(calls, occupancy->values);
        EXPECT_EQ(newcall_drops, newcall->values);
        EXPECT_EQ(handover_drops, handover->values);
        EXPECT_GT(newcall->values.back() + handover->values.back(), 0);  // loaded enough to drop calls
        // The last sample is the end of the run: the controller's own total.
        EXPECT_EQ(newcall_drops.back() + handover_drops.back(), scalar[std::string("total_drop") + c.suffix]);
        // 60 % of the calls are of the other class; more of them stay.
        EXPECT_GT(other.back(), 0.5 * calls.back());
        EXPECT_LT(other.back(), 0.8 * calls.back());
    }

    // Without the flag, no cell is sampled; without a series, the flag is refused.
    const std::string plain = dir + "/plain.db";
    ASSERT_EQ(cellsim_test::run_cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--duration",
                                         "600", "--warmup", "0", "--out", plain, "--console", "none", "--quiet"})
                  .status,
              0);
    cellsim::ResultsDb results(plain);
    const auto vectors = results.read_vectors(results.list_runs().front().run_id);
    EXPECT_FALSE(vectors.empty());
    for (const auto& v : vectors) EXPECT_FALSE(v.name.starts_with("Cell ")) << v.name;
    const auto refused = cellsim_test::run_cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml",
                                                    "--duration", "600", "--warmup", "0", "--set",
                                                    "simulation.series_interval=0", "--cell-series", "--out",
                                                    dir + "/refused.db", "--console", "none", "--quiet"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--cell-series"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/refused.db"));
}

}  // namespace
