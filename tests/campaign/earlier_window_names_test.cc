// A results file of the release before plain names meant the whole run
// (tests/fixtures/results_v2: a run of warmup.toml with its warm-up of
// 1500 s, recorded with that release): read with its own meaning and said
// so, and extended by a run of this release, which records the same window
// under " (window)" names and the whole run under the plain ones.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "campaign/campaign_db.h"
#include "campaign/earlier_names.h"
#include "cellsim/results_db.h"
#include "test_support.h"

#ifdef CELLSIM_EXE

using campaign_test::fresh_dir;
using campaign_test::run_program;

namespace {

const std::string fixtures = std::string(CELLSIM_TEST_FIXTURES) + "/results_v2";
const std::string note =
    "was written by an earlier cellsim (results version 2 or older) with a warm-up of 1500 s: "
    "its kernel scalars and statistics under plain names";

campaign_test::Outcome run_cellsim(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args, cwd);
}

int user_version(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

}  // namespace

TEST(EarlierWindowNames, AnOlderFileSaysItsPlainKernelNamesCoverTheWindowAndTakesARunOfThisRelease) {
    const std::string dir = fresh_dir("earlier_window_names");
    const std::string db = dir + "/warmup.db";
    std::filesystem::copy_file(fixtures + "/warmup.db", db);
    ASSERT_EQ(user_version(db), 2);

    auto r = run_cellsim({"results", "warmup.db", "--metric", "blocking probability"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note: run id 1 " + note), std::string::npos) << r.out;
    auto e = run_cellsim({"export", "warmup.db", "--format", "csv"}, dir);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.err.find("export: note: run id 1 " + note), std::string::npos) << e.err;
    EXPECT_EQ(e.out.find("note"), std::string::npos);  // the table alone on standard output
    // Read in this release's terms: its plain kernel values are the window's.
    EXPECT_NE(e.out.find(",net.queue,Input Stream 0.Packets Received (packets) (window),2462\n"), std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find(",net.queue,Subqueue 0.Mean Occupancy (packets) (window),"), std::string::npos);
    EXPECT_EQ(e.out.find(",net.queue,Input Stream 0.Packets Received (packets),"), std::string::npos);
    EXPECT_NE(e.out.find(",net.queue,newcall_drop,8\n"), std::string::npos);  // the models' whole run
    // So a whole-run metric finds no whole-run count of calls in it, and is
    // refused, pointing at the window's.
    auto whole = run_cellsim({"results", "warmup.db", "--metric-expr",
                              "whole=newcall_drop / {Input Stream 0.Packets Received (packets)}", "--metric", "whole"},
                             dir);
    ASSERT_EQ(whole.status, 2) << whole.err;
    EXPECT_NE(whole.err.find("no completed run has a scalar \"Input Stream 0.Packets Received (packets)\"; did you "
                             "mean 'Input Stream 0.Packets Received (packets) (window)'"),
              std::string::npos)
        << whole.err;
    auto page = run_cellsim({"report", "warmup.db", "--no-theory"}, dir);
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_NE(campaign_test::read_file(dir + "/warmup.html").find("note: run id 1 was written by an earlier cellsim"),
              std::string::npos);
    EXPECT_EQ(user_version(db), 2);  // read, not upgraded

    // The same run again, by this release, into the same file.
    auto run = run_cellsim(
        {"run", fixtures + "/warmup.toml", "--seed", "2", "--out", "warmup.db", "--console", "none", "--quiet"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    auto same = run_cellsim({"run", fixtures + "/warmup.toml", "--out", "same.db", "--console", "none", "--quiet"},
                            dir);
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(user_version(db), 3);

    cellsim::ResultsDb file(db, cellsim::ResultsDb::Access::ReadOnly);
    const std::vector<cellsim::RunRow> runs = file.list_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].record.whole_run_names);
    EXPECT_TRUE(runs[1].record.whole_run_names);
    EXPECT_TRUE(cellsim::campaign::plain_kernel_names_cover_window(cellsim::campaign::stored_run(runs[0])));
    EXPECT_FALSE(cellsim::campaign::plain_kernel_names_cover_window(cellsim::campaign::stored_run(runs[1])));
    auto r2 = run_cellsim({"results", "warmup.db", "--metric", "blocking probability"}, dir);
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_NE(r2.out.find("note: run id 1 " + note), std::string::npos) << r2.out;
    EXPECT_EQ(r2.out.find("run id 2"), std::string::npos) << r2.out;

    // Seed 1 by this release: the earlier release's plain kernel values are
    // its " (window)" values, bit for bit, and its plain ones the whole run.
    cellsim::ResultsDb now(dir + "/same.db", cellsim::ResultsDb::Access::ReadOnly);
    const int64_t id = now.list_runs().at(0).run_id;
    std::map<std::string, double> fresh;
    for (const cellsim::ScalarRow& s : now.read_scalars(id)) fresh[s.module + ":" + s.name] = s.value;
    int kernel = 0;
    for (const cellsim::ScalarRow& s : file.read_scalars(runs[0].run_id)) {
        SCOPED_TRACE(s.module + ":" + s.name);
        const std::string key = s.module + ":" + s.name;
        if (s.kernel && s.module != "simulation" && !s.name.ends_with(" (window)")) {
            ++kernel;
            ASSERT_TRUE(fresh.count(key + " (window)"));
            EXPECT_EQ(fresh[key + " (window)"], s.value);
        } else {  // the models' scalars, the window's values and the metrics keep their meaning
            ASSERT_TRUE(fresh.count(key));
            EXPECT_EQ(fresh[key], s.value);
        }
    }
    EXPECT_GT(kernel, 60);  // streams and 16 cells' subqueue figures
    const std::vector<cellsim::StatisticRecord> before = file.read_statistics(runs[0].run_id);
    std::map<std::string, cellsim::StatisticRecord> after;
    for (const cellsim::StatisticRecord& s : now.read_statistics(id)) after[s.module + ":" + s.name] = s;
    for (const cellsim::StatisticRecord& s : before) {
        SCOPED_TRACE(s.name);
        const cellsim::StatisticRecord& w = after.at(s.module + ":" + s.name + " (window)");
        EXPECT_EQ(w.count, s.count);
        EXPECT_EQ(w.sum, s.sum);
        EXPECT_LE(w.count, after.at(s.module + ":" + s.name).count);
    }
    // The calls delivered: all the source sent under the plain name.
    EXPECT_EQ(fresh["net.queue:Input Stream 0.Packets Received (packets)"],
              fresh["net.source:Output Stream 0.Packets Sent (packets)"]);
    EXPECT_GT(fresh["net.queue:Input Stream 0.Packets Received (packets)"],
              fresh["net.queue:Input Stream 0.Packets Received (packets) (window)"]);
}

#endif
