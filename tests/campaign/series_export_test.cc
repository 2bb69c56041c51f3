// A run's sampled series through `cellsim export --vectors`: one tidy row
// per sample, the counters and the kernel's counts, ending at the run's end;
// and the run's table with the batch-means interval of a windowed metric.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "test_support.h"

using campaign_test::fresh_dir;
using campaign_test::run_program;

TEST(SeriesExport, EverySampleIsOneTidyRow) {
    const std::string dir = fresh_dir("series_export");
    auto cellsim = [&](std::vector<std::string> args) {
        args.insert(args.begin(), CELLSIM_EXE);
        return run_program(args, dir);
    };
    auto r = cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--duration", "10000", "--set",
                      "simulation.series_interval=100", "--console", "none", "--out", "s.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("batch means: blocking probability = "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("batch means: blocking probability (events)"), std::string::npos) << "counts are not shown";

    auto e = cellsim({"export", "s.db", "--vectors"});
    ASSERT_EQ(e.status, 0) << e.err;
    std::istringstream in(e.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "run,replication,seed,module,vector,time,value");
    std::map<std::string, int> rows;
    std::string last_occupancy_time;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string c; std::getline(ls, c, ',');) f.push_back(c);
        ASSERT_EQ(f.size(), 7u) << line;
        ++rows[f[3] + ":" + f[4]];
        if (f[4] == "Total Occupancy (packets)") last_occupancy_time = f[5];
    }
    // Samples at 0, 100, ..., 9900 and the end row at 10000.
    for (const char* v : {"net.queue:newcall_drop", "net.queue:handover_total",
                          "net.queue:Input Stream 0.Packets Received (packets)", "net.queue:Total Occupancy (packets)"})
        EXPECT_EQ(rows[v], 101) << v;
    EXPECT_EQ(last_occupancy_time, "10000");
    EXPECT_EQ(rows["metrics:blocking probability (batch means)"], 20);
}
