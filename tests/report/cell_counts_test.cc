// The kernel's per-subqueue counts behind the report's per-cell admitted
// and refused calls: a packet taken out of a subqueue in the event that
// put it there is a call the cell's admission test refused, so over the
// cells they add up to the controller's own drops (new calls and
// handovers), for every library and test, over the whole run under the
// plain names and from the warm-up on under the " (window)" ones.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cellsim/results_db.h"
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

}  // namespace
