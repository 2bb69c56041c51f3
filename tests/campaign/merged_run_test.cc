// A sweep's record of a run holds what the run's own file holds: the
// campaign database gets each worker's results by reading the worker's
// file back (campaign/run_file.cc) and writing it again, and a value that
// step drops is silently the column's default in every campaign. The run
// of one campaign point is compared with `cellsim run` of the same
// scenario and seed, column by column over every column the tables have,
// so a column added later is compared too.
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

#ifdef CELLSIM_EXE

using campaign_test::fresh_dir;
using campaign_test::run_program;

namespace {

const std::string load_scenario_file = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

campaign_test::Outcome run_cellsim(std::vector<std::string> args) {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args);
}

using Row = std::map<std::string, std::string>;

// Every row `sql` gives, each column by name; a double with every digit,
// NULL as "NULL". Columns in `skip` are left out.
std::vector<Row> rows(const std::string& path, const std::string& sql, const std::set<std::string>& skip = {}) {
    sqlite3* db = nullptr;
    std::vector<Row> out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row r;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const std::string name = sqlite3_column_name(st, c);
            if (skip.count(name)) continue;
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: r[name] = "NULL"; break;
                case SQLITE_FLOAT: {
                    char text[40];
                    std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(st, c));
                    r[name] = text;
                    break;
                }
                default: r[name] = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            }
        }
        out.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(MergedRun, HoldsEveryColumnTheWorkersOwnRunWrites) {
    const std::string dir = fresh_dir("merged_run");
    const std::string campaign = dir + "/campaign.db", single = dir + "/single.db";
    // A window, a series and batch means, so that every table has rows.
    const std::vector<std::string> sets = {"--set", "simulation.duration=400",      "--set", "simulation.warmup=100",
                                           "--set", "simulation.series_interval=50"};
    std::vector<std::string> sweep = {"sweep", load_scenario_file, "--vary", "load=75", "--reps", "1",
                                      "--out", campaign,           "--quiet"};
    sweep.insert(sweep.end(), sets.begin(), sets.end());
    const auto s = run_cellsim(sweep);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<Row> merged = rows(campaign, "SELECT seed FROM run");
    ASSERT_EQ(merged.size(), 1u);

    std::vector<std::string> run = {"run",     load_scenario_file,   "--set", "load=75",
                                    "--seed",  merged[0].at("seed"), "--out", single,
                                    "--quiet", "--console",          "none"};
    run.insert(run.end(), sets.begin(), sets.end());
    const auto r = run_cellsim(run);
    ASSERT_EQ(r.status, 0) << r.err;

    // What a campaign record has of its own: its number in the campaign,
    // its wall-clock times and the command that reproduces it.
    const std::set<std::string> campaign_own = {"runId", "runNumber", "startTime", "endTime", "command"};
    const std::vector<Row> a = rows(campaign, "SELECT * FROM run", campaign_own);
    const std::vector<Row> b = rows(single, "SELECT * FROM run", campaign_own);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    for (const char* column : {"scenario", "seed", "status", "complete", "warnings", "wholeRunNames"})
        EXPECT_TRUE(b[0].count(column)) << column << " is compared";
    EXPECT_EQ(a, b);

    const std::set<std::string> ids = {"runId", "vectorId"};
    for (const char* table : {"scalar", "statistic", "vector", "runMessage"}) {
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
        const std::vector<Row> x = rows(campaign, sql, ids), y = rows(single, sql, ids);
        EXPECT_FALSE(y.empty() && std::string(table) != "runMessage") << table << " has rows to compare";
        EXPECT_EQ(x, y) << table;
    }
    const std::string data =
        "SELECT v.moduleName, v.vectorName, d.simTime, d.value FROM vectorData d "
        "JOIN vector v ON v.vectorId = d.vectorId ORDER BY v.rowid, d.rowid";
    const std::vector<Row> samples = rows(single, data);
    EXPECT_FALSE(samples.empty());
    EXPECT_EQ(rows(campaign, data), samples);
}

#endif
