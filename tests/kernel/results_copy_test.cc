// A run copied from another results file (ResultsDb::attach_run and
// copy_run, how a sweep merges its workers' files) is what reading that
// file back and writing the run gives, row for row and id for id; files it
// cannot copy so are refused before anything is written; a batch of
// additions refuses what needs the cascades.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cellsim/results_db.h"

namespace fs = std::filesystem;
using namespace cellsim;

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

std::string fresh_db(const std::string& name) {
    fs::path p = fs::path(testing::TempDir()) / ("results_copy_" + name + ".db");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix);
    return p.string();
}

RunRecord record(const std::string& status, uint64_t seed) {
    RunRecord r;
    r.scenario = "/s/tarq.toml";
    r.seed = seed;
    r.start_time = "2024-01-01T00:00:00Z";
    r.end_time = "2024-01-01T00:00:01Z";
    r.status = status;
    r.complete = true;
    r.command = "cellsim run /s/tarq.toml";
    r.attrs = {{"host", "h"}, {"scenario", "a = 1\nb = 'x'"}, {"empty", ""}};
    return r;
}

// A run with every kind of row: kernel and model scalars with NaN and
// infinities, statistics, an empty vector and vectors with NaN values,
// messages of several lines (one a breakpoint), a sampled series.
RunResults results(double shift) {
    RunResults r;
    r.status = RunStatus::Completed;
    r.scalars = {{"net.queue", "Users Accepted", 12.0 + shift, false},
                 {"net.queue", "Drop Rate", nan_v, false},
                 {"net.queue", "Ratio", inf_v, false},
                 {"net.queue", "Negative", -inf_v, false},
                 {"kernel", "events", 1234.0, true}};
    StatisticRecord st;
    st.module = "net.source";
    st.name = "Generator.Packet Size (bits)";
    st.count = 3;
    st.mean = 2.0 + shift;
    st.stddev = nan_v;
    st.min = -0.5;
    st.max = 3;
    st.sum = 6;
    st.time_weighted_mean = inf_v;
    r.statistics = {st, st};
    r.vectors = {{"net.queue", "calls", {0.0, 1.5, 2.0}, {1.0 + shift, nan_v, -3.25}},
                 {"net.queue", "empty", {}, {}},
                 {"net.source", "all missing", {4.0, 5.0}, {nan_v, nan_v}}};
    r.messages = {{12.5, "net.queue", "warning", {"first line", "", "third line"}},
                  {nan_v, "net.source", "breakpoint", {"hit"}}};
    std::vector<SampledSeries::Column> columns = {{"net.queue", "Occupancy"}, {"net.queue", "Drops"}};
    auto series = std::make_shared<SampledSeries>(std::move(columns));
    for (int i = 0; i < 5; ++i) {
        const double v[2] = {i * 1.5 + shift, i == 2 ? nan_v : -i * 1.0};
        series->append(10.0 * i, v);
    }
    r.series = series;
    return r;
}

// Every row of every table, ids and rowids with them, as SQL quotes them.
std::string dump(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    for (const char* table : {"run", "runAttr", "runParam", "scalar", "statistic", "vector", "vectorData", "runMessage",
                              "sqlite_sequence"}) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT ") + (std::string(table) == "sqlite_sequence" ? "" : "rowid, ") +
                                "* FROM " + table + " ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out += std::string(table) + ": " + sqlite3_errmsg(db) + "\n";
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            out += table;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                out += '|';
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL: out += "NULL"; break;
                    case SQLITE_FLOAT: {
                        char text[40];
                        std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(st, c));
                        out += text;
                        break;
                    }
                    default: out += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                }
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// A worker's file: a fresh file written as `cellsim run` writes it.
std::string worker_file(const std::string& name, double shift, int runs = 1) {
    const std::string path = fresh_db(name);
    ResultsDb db(path, ResultsDb::Access::ReadWriteDeferred);
    for (int i = 0; i < runs; ++i)
        db.write_run(record("completed", 7 + static_cast<uint64_t>(i)), results(shift + i), {{"metrics", "m", 0.5}});
    db.close();
    return path;
}

// What a sweep merged before copying: the file read back (its own scalars,
// its statistics, vectors and messages) and written with write_run.
int64_t write_read_back(ResultsDb& into, const std::string& file, const RunRecord& rec,
                        const std::vector<DerivedScalar>& derived) {
    const ResultsDb in(file, ResultsDb::Access::ReadOnly);
    const RunRow row = in.list_runs().front();
    RunResults r;
    for (const ScalarRow& s : in.read_scalars(row.run_id))
        if (!s.derived) r.scalars.push_back({s.module, s.name, s.value, s.kernel});
    r.statistics = in.read_statistics(row.run_id);
    r.vectors = in.read_vectors(row.run_id);
    r.messages = in.read_messages(row.run_id);
    return into.write_run(rec, r, derived);
}

int64_t sql_count(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void sql_exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

// Runs copied one by one and in batches (after a run written the other
// way, so that the new ids do not start at 1) hold what reading each file
// back and writing it gives: every table, every rowid and id, the record's
// own fields and the caller's derived scalars; of a file of two runs, the
// first.
TEST(ResultsCopy, ACopiedRunIsTheRunReadBackAndWritten) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) files.push_back(worker_file("source" + std::to_string(i), i, i == 3 ? 2 : 1));
    const std::string written = fresh_db("written"), copied = fresh_db("copied");
    ResultsDb w(written), c(copied);
    const std::vector<DerivedScalar> derived = {{"metrics", "blocking", 0.25}, {"metrics", "none", nan_v}};
    w.write_run(record("error", 1), results(9));
    c.write_run(record("error", 1), results(9));
    RunRecord rec = record("completed", 99);
    rec.attrs.emplace_back("campaign", "c");
    rec.params = {{"load", "75"}};
    auto copy_one = [&](const std::string& file) {
        const std::optional<ResultsDb::RunSource> source = c.attach_run(file);
        if (!source) {
            ADD_FAILURE() << file << " not copied";
            return int64_t{0};
        }
        EXPECT_EQ(source->record.seed, 7u) << file;  // the first run of the file
        EXPECT_EQ(source->scalars.size(), 5u);       // its own, not the derived one
        EXPECT_EQ(source->messages.size(), 2u);
        EXPECT_EQ(source->messages[0].lines, (std::vector<std::string>{"first line", "", "third line"}));
        return c.copy_run(rec, *source, derived);
    };
    EXPECT_EQ(copy_one(files[0]), write_read_back(w, files[0], rec, derived));
    {
        ResultsDb::Batch wb(w, true), cb(c, true);
        for (size_t i = 1; i < files.size(); ++i)
            EXPECT_EQ(copy_one(files[i]), write_read_back(w, files[i], rec, derived)) << files[i];
        wb.commit();
        cb.commit();
    }
    w.close();
    c.close();
    const std::string expected = dump(written);
    EXPECT_NE(expected.find("vectorData|"), std::string::npos);
    EXPECT_NE(expected.find("runMessage|"), std::string::npos);
    EXPECT_EQ(dump(copied), expected);
}

// Files a copy cannot take are refused before anything is attached or
// written; reading them back says what is wrong with them.
TEST(ResultsCopy, FilesACopyCannotTakeAreLeftToReadingBack) {
    struct Case {
        const char* name;
        void (*spoil)(const std::string& path);
    } cases[] = {
        {"missing", [](const std::string& p) { fs::remove(p); }},
        {"empty", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }},
        {"older_layout", [](const std::string& p) { sql_exec(p, "PRAGMA user_version = 2"); }},
        {"journal_beside", [](const std::string& p) { std::ofstream(p + "-journal") << "x"; }},
        {"wal_beside", [](const std::string& p) { std::ofstream(p + "-wal") << "x"; }},
        {"no_run", [](const std::string& p) { sql_exec(p, "DELETE FROM run"); }},
        {"vector_ids_apart",
         [](const std::string& p) { sql_exec(p, "UPDATE vector SET vectorId = 100 WHERE vectorId = 2"); }},
        {"rows_not_counted", [](const std::string& p) { sql_exec(p, "UPDATE vector SET count = count + 1"); }},
        {"a_directory", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }},
    };
    const std::string into = fresh_db("refusing");
    ResultsDb db(into);
    for (const Case& k : cases) {
        const std::string file = worker_file(std::string("spoilt_") + k.name, 0);
        k.spoil(file);
        EXPECT_FALSE(db.attach_run(file)) << k.name;
        std::error_code ec;
        fs::remove(file + "-journal", ec);
        fs::remove(file + "-wal", ec);
        fs::remove_all(file, ec);
    }
    EXPECT_TRUE(db.list_runs().empty());
    const std::string good = worker_file("after_refusals", 0);
    const std::optional<ResultsDb::RunSource> source = db.attach_run(good);
    ASSERT_TRUE(source);
    db.copy_run(record("completed", 1), *source);
    EXPECT_EQ(db.list_runs().size(), 1u);
}

// A batch copies from as many files as it can keep attached; the next one
// is refused (read back instead) until the batch has ended.
TEST(ResultsCopy, ABatchCopiesFromAsManyFilesAsItKeepsAttached) {
    const std::string file = worker_file("many", 0);
    const std::string into = fresh_db("many_into");
    ResultsDb db(into);
    for (int round = 0; round < 2; ++round) {
        ResultsDb::Batch batch(db, true);
        for (size_t i = 0; i < ResultsDb::max_attached_runs; ++i) {
            const std::optional<ResultsDb::RunSource> source = db.attach_run(file);
            ASSERT_TRUE(source) << i;
            db.copy_run(record("completed", i), *source);
        }
        EXPECT_FALSE(db.attach_run(file));
        batch.commit();
    }
    // Outside a batch each copy lets its file go: more than a batch holds.
    for (size_t i = 0; i <= ResultsDb::max_attached_runs; ++i) {
        const std::optional<ResultsDb::RunSource> source = db.attach_run(file);
        ASSERT_TRUE(source) << i;
        db.copy_run(record("completed", i), *source);
    }
    EXPECT_EQ(db.list_runs().size(), 3 * ResultsDb::max_attached_runs + 1);
    EXPECT_EQ(sql_count(into, "SELECT count(*) FROM vectorData"),
              static_cast<int64_t>(db.list_runs().size()) * sql_count(file, "SELECT count(*) FROM vectorData"));
}

// A batch of additions refuses a write that replaces runs and a deletion
// (both need the cascades the check of each row drives); once it has
// ended, committed or not, a deletion cascades again.
TEST(ResultsCopy, ABatchOfAdditionsRefusesReplacingAndCascadesAfterIt) {
    const std::string path = fresh_db("adds_only");
    const std::string file = worker_file("adds_only_source", 0);
    ResultsDb db(path);
    const int64_t old = db.write_run(record("error", 1), results(0));
    {
        ResultsDb::Batch batch(db, true);
        db.write_run(record("completed", 2), results(0));
        const std::optional<ResultsDb::RunSource> source = db.attach_run(file);
        ASSERT_TRUE(source);
        EXPECT_THROW(db.copy_run(record("completed", 3), *source, {}, {old}), std::logic_error);
        EXPECT_THROW(db.write_run(record("completed", 3), results(0), {}, {old}), std::logic_error);
        EXPECT_THROW(db.delete_run(old), std::logic_error);
        batch.commit();
    }
    EXPECT_EQ(db.list_runs().size(), 2u);
    {
        ResultsDb::Batch given_up(db, true);
        db.write_run(record("completed", 4), results(0));
    }
    EXPECT_EQ(db.list_runs().size(), 2u);
    for (const RunRow& r : db.list_runs()) db.delete_run(r.run_id);
    for (const char* table : {"runAttr", "scalar", "statistic", "vector", "vectorData", "runMessage"})
        EXPECT_EQ(sql_count(path, (std::string("SELECT count(*) FROM ") + table).c_str()), 0) << table;
}
