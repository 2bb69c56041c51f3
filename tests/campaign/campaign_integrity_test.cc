// Campaigns that cannot silently give wrong results, end to end through the
// cellsim binary: metrics added after the runs, the wide export read back,
// and (below) warnings, provenance and replications.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "campaign/campaign_table.h"
#include "test_support.h"

using campaign_test::fresh_dir;
using campaign_test::read_file;
using campaign_test::run_program;

namespace {

namespace fs = std::filesystem;

campaign_test::Outcome run_cellsim(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args, cwd);
}

// The shipped load campaign copied into `dir` (with the packet format it
// finds beside it), so a test may edit it.
std::string copy_load_campaign(const std::string& dir) {
    std::string src = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/";
    fs::copy_file(src + "tarq-load.toml", dir + "/load.toml");
    fs::copy_file(src + "call.pkformat.toml", dir + "/call.pkformat.toml");
    return dir + "/load.toml";
}

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// RFC 4180 rows (no embedded line breaks in these tables).
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (quoted) {
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cell += '"', ++i;
                else if (c == '"') quoted = false;
                else cell += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

const std::vector<std::string> short_sweep{"--vary", "load=56.25,93.75", "--reps", "2", "--set",
                                           "simulation.duration=300", "--jobs", "2", "--quiet"};

std::vector<std::string> sweep_args(const std::string& scenario, const std::string& db,
                                    std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"sweep", scenario, "--out", db};
    a.insert(a.end(), short_sweep.begin(), short_sweep.end());
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

}  // namespace

TEST(CampaignIntegrity, AMetricAddedAfterTheRunsCoversEveryStoredRun) {
    std::string dir = fresh_dir("metric_later");
    std::string scenario = copy_load_campaign(dir), db = dir + "/c.db";
    auto s = run_cellsim(sweep_args(scenario, db));
    ASSERT_EQ(s.status, 0) << s.err;

    // Not declared when the runs were made: an error naming the close match.
    auto before = run_cellsim({"results", db, "--metric", "handover share"});
    EXPECT_EQ(before.status, 2);
    EXPECT_NE(before.err.find("--metric \"handover share\": no completed run has a scalar or metric of that name"),
              std::string::npos)
        << before.err;

    append(scenario, "\"handover share\" = \"handover_drop / (total_drop + 1)\"\n");
    auto after = run_cellsim({"export", db, "--metric", "handover share", "--metric", "net.queue:handover_drop",
                          "--metric", "total_drop"});
    ASSERT_EQ(after.status, 0) << after.err;
    std::map<std::string, std::map<std::string, double>> by_run;
    auto rows = csv_rows(after.out);
    ASSERT_EQ(rows[0], (std::vector<std::string>{"run", "load", "replication", "seed", "module", "metric", "value"}));
    for (size_t i = 1; i < rows.size(); ++i) by_run[rows[i][0]][rows[i][5]] = std::stod(rows[i][6]);
    ASSERT_EQ(by_run.size(), 4u) << after.out;
    for (auto& [run, v] : by_run) {
        ASSERT_EQ(v.size(), 3u) << "run " << run;
        EXPECT_DOUBLE_EQ(v["handover share"], v["handover_drop"] / (v["total_drop"] + 1)) << "run " << run;
    }

    // One given on the command line, over a metric of the scenario; a
    // syntax error in it is a usage error.
    auto cli = run_cellsim({"results", db, "--metric-expr", "twice=2 * {handover share}", "--metric", "twice"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_NE(cli.out.find("metrics  twice"), std::string::npos) << cli.out;
    auto bad = run_cellsim({"export", db, "--metric-expr", "broken=2 *"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("metric \"broken\""), std::string::npos) << bad.err;
}

TEST(CampaignIntegrity, TheWideExportReadsBackAsTheLongOne) {
    std::string dir = fresh_dir("wide");
    std::string db = dir + "/c.db";
    auto s = run_cellsim(sweep_args(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", db));
    ASSERT_EQ(s.status, 0) << s.err;

    auto longer = run_cellsim({"export", db});
    auto wide = run_cellsim({"export", db, "--wide"});
    ASSERT_EQ(longer.status, 0) << longer.err;
    ASSERT_EQ(wide.status, 0) << wide.err;
    auto lrows = csv_rows(longer.out), wrows = csv_rows(wide.out);
    ASSERT_EQ(wrows.size(), 5u);  // header and 4 runs
    const std::vector<std::string>& head = wrows[0];
    ASSERT_GE(head.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 4),
              (std::vector<std::string>{"run", "load", "replication", "seed"}));
    // Every long row is one cell of the wide table: same run, same value.
    std::map<std::string, size_t> col;
    for (size_t c = 0; c < head.size(); ++c) col[head[c]] = c;
    std::map<std::string, size_t> row_of_run;
    for (size_t r = 1; r < wrows.size(); ++r) row_of_run[wrows[r][0]] = r;
    size_t checked = 0;
    for (size_t r = 1; r < lrows.size(); ++r) {
        const auto& l = lrows[r];  // run, load, replication, seed, module, metric, value
        std::string name = col.count(l[5]) ? l[5] : l[4] + ":" + l[5];
        ASSERT_TRUE(col.count(name)) << name;
        const auto& w = wrows.at(row_of_run.at(l[0]));
        EXPECT_EQ(w[1], l[1]);
        EXPECT_EQ(w[3], l[3]);
        EXPECT_EQ(w[col[name]], l[6]) << "run " << l[0] << " " << name;
        ++checked;
    }
    EXPECT_EQ(checked + 4 * 4, 4 * (head.size()));  // every metric cell came from one long row
    EXPECT_EQ(wrows[1][1], "56.25");
    EXPECT_EQ(wrows[4][1], "93.75");

    // Per point: the statistics of each metric side by side, numbers typed in JSON.
    auto points = run_cellsim({"export", db, "--wide", "--points", "--metric", "blocking probability", "--format", "json"});
    ASSERT_EQ(points.status, 0) << points.err;
    EXPECT_NE(points.out.find("{\"load\": 56.25, \"n(blocking probability)\": 2, \"mean(blocking probability)\": "),
              std::string::npos)
        << points.out;
}
