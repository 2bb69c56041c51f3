// Older results files: a database written by the first versioned release
// (tests/fixtures/results_v1) opens, keeps what it holds and takes new runs;
// an unversioned file of that layout is upgraded; a newer file is refused
// and left as it is. A new file opened deferred gets a new file's layout
// with its first run, and nothing before.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <sqlite3.h>

#include "cellsim/results_db.h"

namespace fs = std::filesystem;
using namespace cellsim;

namespace {

const std::string fixtures = std::string(CELLSIM_TEST_FIXTURES) + "/results_v1";

std::string copy_of(const std::string& fixture, const std::string& name) {
    fs::path p = fs::path(testing::TempDir()) / ("results_upgrade_" + name + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    fs::copy_file(fixtures + "/" + fixture, p);
    return p.string();
}

// Rows of a query straight from SQL, every column as text ("NULL" for NULL).
std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row += (i ? "|" : "") + (t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL"));
            }
            out.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void set_version(const std::string& path, int v) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(v)).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::string version(const std::string& path) { return rows(path, "PRAGMA user_version").at(0); }

// Every table's columns (name, type, not null, default, key) and indexes.
std::vector<std::string> layout(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& table : rows(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out.push_back("table " + table);
        for (const std::string& c :
             rows(path, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table +
                            "') ORDER BY name"))
            out.push_back("  " + c);
    }
    for (const std::string& index : rows(path,
                                         "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                         "AND name NOT LIKE 'sqlite_%' ORDER BY name"))
        out.push_back("index " + index);
    return out;
}

// A new file, named for the test (ctest runs the tests at once).
std::string fresh_layout_db() {
    fs::path p = fs::path(testing::TempDir()) / (std::string("results_upgrade_fresh_") +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    { ResultsDb db(p.string()); }
    return p.string();
}

RunRecord new_run() {
    RunRecord r;
    r.run_number = 99;
    r.scenario = "/s/tarq.toml";
    r.seed = 5;
    r.status = "completed";
    r.complete = true;
    r.attrs = {{"host", "h"}};
    return r;
}

RunResults new_results() {
    RunResults r;
    r.scalars = {{"net.queue", "accepted users", 7.0, false}};
    r.vectors = {{"net.queue", "v", {0.0, 1.0}, {2.0, 3.0}}};
    return r;
}

}  // namespace

TEST(ResultsUpgrade, AFileOfTheFirstReleaseOpensKeepsItsRunsAndTakesNewOnes) {
    for (const char* fixture : {"single.db", "campaign.db"}) {
        SCOPED_TRACE(fixture);
        std::string path = copy_of(fixture, std::string("extend_") + fixture);
        std::vector<std::string> old_runs = rows(path, "SELECT * FROM run ORDER BY runId");
        std::vector<std::string> old_scalars = rows(path, "SELECT * FROM scalar ORDER BY rowid");
        ASSERT_FALSE(old_runs.empty());
        ASSERT_FALSE(old_scalars.empty());

        ResultsDb db(path);
        std::vector<RunRow> runs = db.list_runs();
        ASSERT_EQ(runs.size(), old_runs.size());
        std::string first = std::to_string(runs.front().run_id);
        EXPECT_EQ(std::to_string(db.read_scalars(runs.front().run_id).size()),
                  rows(path, "SELECT count(*) FROM scalar WHERE runId = " + first).at(0));
        int64_t id = db.write_run(new_run(), new_results());
        EXPECT_EQ(db.list_runs().size(), old_runs.size() + 1);
        EXPECT_EQ(db.read_scalars(id).at(0).value, 7.0);
        EXPECT_EQ(db.read_vectors(id).at(0).values, (std::vector<double>{2.0, 3.0}));

        // The old rows are there as they were (column for column, the
        // columns of later versions appended), the layout is a new file's.
        std::vector<std::string> now_runs = rows(path, "SELECT * FROM run ORDER BY runId");
        std::vector<std::string> now_scalars = rows(path, "SELECT * FROM scalar ORDER BY rowid");
        for (size_t i = 0; i < old_runs.size(); ++i) EXPECT_EQ(now_runs[i].substr(0, old_runs[i].size()), old_runs[i]);
        for (size_t i = 0; i < old_scalars.size(); ++i)
            EXPECT_EQ(now_scalars[i].substr(0, old_scalars[i].size()), old_scalars[i]);
        EXPECT_EQ(layout(path), layout(fresh_layout_db()));
        EXPECT_EQ(version(path), version(fresh_layout_db()));
    }
}

TEST(ResultsUpgrade, AnUnversionedFileOfTheFirstLayoutIsUpgraded) {
    std::string path = copy_of("single.db", "unversioned");
    set_version(path, 0);
    ASSERT_EQ(version(path), "0");
    std::vector<std::string> old_runs = rows(path, "SELECT runId, scenario, seed FROM run");
    {
        ResultsDb db(path);
        ASSERT_EQ(db.list_runs().size(), 1u);
        EXPECT_EQ(db.list_runs()[0].record.seed, 3u);
        db.write_run(new_run(), new_results());
    }
    EXPECT_EQ(version(path), version(fresh_layout_db()));
    EXPECT_EQ(layout(path), layout(fresh_layout_db()));
    EXPECT_EQ(rows(path, "SELECT runId, scenario, seed FROM run LIMIT 1"), old_runs);
}

TEST(ResultsUpgrade, SeveralProcessesOpeningAnOldFileAtOnceUpgradeItOnce) {
    std::string path = copy_of("single.db", "racing");
    set_version(path, 0);
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            try {
                ResultsDb db(path);  // a connection each, as campaign workers have
                db.write_run(new_run(), new_results());
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ResultsDb(path).list_runs().size(), 5u);
    EXPECT_EQ(layout(path), layout(fresh_layout_db()));
}

TEST(ResultsUpgrade, ANewerFileIsRefusedNamingItsVersionAndLeftAlone) {
    std::string path = copy_of("campaign.db", "newer");
    set_version(path, 9999);
    std::vector<std::string> before = layout(path);
    try {
        ResultsDb db(path);
        FAIL() << "opened a newer file";
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_NE(what.find("schema version 9999 is newer"), std::string::npos) << what;
    }
    EXPECT_EQ(version(path), "9999");
    EXPECT_EQ(layout(path), before);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM run").at(0), "10");
}

// Deferred: nothing is written before the first run, which creates the
// schema in its own transaction; the file then has a new file's layout and
// version, holds the run, takes more (through the write-ahead log), and a
// replaced run goes in the new run's transaction.
TEST(ResultsUpgrade, ADeferredNewFileGetsItsSchemaWithItsFirstRun) {
    fs::path p = fs::path(testing::TempDir()) / "results_upgrade_deferred.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    const std::string path = p.string();
    ResultsDb db(path, ResultsDb::Access::ReadWriteDeferred);
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_TRUE(db.list_runs().empty());
    EXPECT_FALSE(db.read_run(1).has_value());
    EXPECT_TRUE(db.read_scalars(1).empty());
    db.delete_run(1);  // nothing to delete, nothing written
    EXPECT_EQ(fs::file_size(path), 0u);

    const int64_t first = db.write_run(new_run(), new_results());
    EXPECT_EQ(layout(path), layout(fresh_layout_db()));
    EXPECT_EQ(version(path), version(fresh_layout_db()));
    EXPECT_EQ(rows(path, "PRAGMA journal_mode").at(0), "delete");  // no log until the file holds something
    const int64_t second = db.write_run(new_run(), new_results());
    const int64_t third = db.write_run(new_run(), new_results(), {}, {first, second});
    EXPECT_EQ(rows(path, "PRAGMA journal_mode").at(0), "wal");
    ASSERT_EQ(db.list_runs().size(), 1u);
    EXPECT_EQ(db.list_runs()[0].run_id, third);
    EXPECT_EQ(ResultsDb(path, ResultsDb::Access::ReadOnly).read_scalars(third).at(0).value, 7.0);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM scalar").at(0), "1");  // the replaced runs' rows went with them

    // Reopened deferred, a file that holds runs is written as any other.
    ResultsDb again(path, ResultsDb::Access::ReadWriteDeferred);
    again.write_run(new_run(), new_results());
    EXPECT_EQ(again.list_runs().size(), 2u);
}

// Several connections open the same new file deferred and write at once:
// one creates the schema, under the write lock, and every run is kept.
TEST(ResultsUpgrade, DeferredWritersOfOneNewFileCreateItOnce) {
    fs::path p = fs::path(testing::TempDir()) / "results_upgrade_deferred_writers.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    const std::string path = p.string();
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            try {
                ResultsDb db(path, ResultsDb::Access::ReadWriteDeferred);
                for (int i = 0; i < 10; ++i) db.write_run(new_run(), new_results());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ResultsDb(path).list_runs().size(), 40u);
    EXPECT_EQ(layout(path), layout(fresh_layout_db()));
}
