// vectorData rows written in batches: the sampled series' rows as the run
// writes them (batched, a chunk column by column) hold exactly what the
// row-by-row reference writes, vector by vector in rowid order, and read
// back as the series itself, with the same schema; VectorRows keeps every
// row and its order across batch boundaries and beside other writers on
// its connection, and with SQLite's check per row off (as a run's
// write has it) still refuses rows whose vector does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cellsim/results_db.h"
#include "cellsim/sampled_series.h"
#include "results/sqlite_statement.h"
#include "results/vector_rows.h"

namespace fs = std::filesystem;
using namespace cellsim;
namespace rd = cellsim::results_detail;

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

std::string fresh_db(const std::string& name) {
    fs::path p = fs::path(testing::TempDir()) / ("vector_rows_" + name + ".db");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + suffix);
    return p.string();
}

// Values that tell columns and rows apart, a NaN here and there and an
// infinity, spilled to the spool every `spool_rows` rows.
std::unique_ptr<SampledSeries> series(size_t width, size_t rows, size_t spool_rows) {
    std::vector<SampledSeries::Column> cols;
    for (size_t c = 0; c < width; ++c) cols.push_back({c % 2 ? "net.queue" : "net.source", "col " + std::to_string(c)});
    auto s = std::make_unique<SampledSeries>(std::move(cols), spool_rows);
    std::vector<double> v(width);
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < width; ++c) v[c] = static_cast<double>(r * 1000 + c) + 0.25;
        if (r % 7 == 3) v[r % width] = nan_v;
        if (r % 11 == 5) v[(r + 1) % width] = std::numeric_limits<double>::infinity();
        s->append(10.0 * static_cast<double>(r) + 0.5, v.data());
    }
    return s;
}

RunRecord record() {
    RunRecord r;
    r.scenario = "/s/tarq.toml";
    r.status = "completed";
    r.complete = true;
    return r;
}

// Every vector of the file with its rows in rowid order, as text
// (NULL shown), so two files compare as a whole.
std::vector<std::string> dump(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> out;
    rd::Statement vec(db, path,
                      "SELECT vectorId, moduleName, vectorName, count, quote(min), quote(max), quote(sum) FROM vector "
                      "ORDER BY vectorId");
    rd::Statement data(db, path,
                       "SELECT quote(simTime), quote(value) FROM vectorData WHERE vectorId = ? ORDER BY rowid");
    while (vec.step()) {
        out.push_back(vec.text(1) + "|" + vec.text(2) + "|" + vec.text(3) + "|" + vec.text(4) + "|" + vec.text(5) +
                      "|" + vec.text(6));
        data.bind(1, vec.int64(0));
        while (data.step()) out.push_back("  " + data.text(0) + " " + data.text(1));
        data.reset();
    }
    vec.reset();
    data.reset();
    sqlite3_close_v2(db);  // closes once the statements still open are finalized
    return out;
}

// The file's schema as readers see it: every table, index and view.
std::vector<std::string> schema(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> out;
    rd::Statement s(db, path, "SELECT type, name, quote(sql) FROM sqlite_master ORDER BY type, name");
    while (s.step()) out.push_back(s.text(0) + " " + s.text(1) + " " + s.text(2));
    s.reset();
    sqlite3_close_v2(db);  // closes once the statements still open are finalized
    return out;
}

int64_t count_rows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    rd::Statement s(db, path, "SELECT count(*) FROM vectorData");
    s.step();
    const int64_t n = s.int64(0);
    s.reset();
    sqlite3_close_v2(db);  // closes once the statements still open are finalized
    return n;
}

// A file with one run and no rows yet; returns the run's id.
int64_t file_with_run(const std::string& path) {
    ResultsDb db(path, ResultsDb::Access::ReadWrite);
    const int64_t id = db.write_run(record(), RunResults{});
    db.close();
    return id;
}

struct Shape {
    size_t width, rows, spool_rows;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.width << " columns x " << s.rows << " rows"; }

class SeriesRows : public testing::TestWithParam<Shape> {};

TEST_P(SeriesRows, BatchedHoldsWhatRowByRowWritesAndReadsBackAsTheSeries) {
    const Shape sh = GetParam();
    const auto s = series(sh.width, sh.rows, sh.spool_rows);
    const std::string name = std::to_string(sh.width) + "x" + std::to_string(sh.rows);

    // Batched, as a run writes it.
    const std::string batched = fresh_db("batched_" + name);
    RunResults res;
    res.series = std::shared_ptr<const SampledSeries>(s.get(), [](const SampledSeries*) {});
    {
        ResultsDb db(batched, ResultsDb::Access::ReadWriteDeferred);
        db.write_run(record(), res);
        db.close();
    }
    // The reference into a file of its own.
    const std::string reference = fresh_db("reference_" + name);
    const int64_t run_id = file_with_run(reference);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(reference.c_str(), &db), SQLITE_OK);
        rd::exec(db, reference, "PRAGMA foreign_keys = ON");
        rd::exec(db, reference, "BEGIN IMMEDIATE");
        rd::write_series(db, reference, run_id, *s, rd::SeriesInsert::RowByRow);
        rd::exec(db, reference, "COMMIT");
        sqlite3_close_v2(db);  // closes once the statements still open are finalized
    }
    EXPECT_EQ(count_rows(batched), static_cast<int64_t>(sh.width * sh.rows));
    EXPECT_EQ(dump(batched), dump(reference));
    // The rows' way into SQLite leaves nothing of its own in the file.
    EXPECT_EQ(schema(batched), schema(reference));

    // Read back through the reader: the series' own values, column by column.
    ResultsDb db(batched, ResultsDb::Access::ReadOnly);
    const std::vector<VectorRecord> vs = db.read_vectors(db.list_runs().at(0).run_id);
    ASSERT_EQ(vs.size(), sh.width);
    const std::vector<double> times = s->column(-1);
    for (size_t c = 0; c < sh.width; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(vs[c].name, s->columns()[c].name);
        EXPECT_EQ(vs[c].times, times);
        const std::vector<double> want = s->column(static_cast<int>(c));
        ASSERT_EQ(vs[c].values.size(), want.size());
        for (size_t r = 0; r < want.size(); ++r)
            if (std::isnan(want[r])) EXPECT_TRUE(std::isnan(vs[c].values[r])) << "row " << r;
            else EXPECT_EQ(vs[c].values[r], want[r]) << "row " << r;
    }
}

// One row; a partial batch; several spool chunks and write chunks (65536
// values a chunk: 8192 rows of 7 columns, 217 rows of 300).
INSTANTIATE_TEST_SUITE_P(Shapes, SeriesRows,
                         testing::Values(Shape{1, 1, 4096}, Shape{3, 201, 16}, Shape{7, 9000, 1000},
                                         Shape{300, 500, 64}),
                         [](const testing::TestParamInfo<Shape>& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.rows);
                         });

TEST(VectorRows, KeepsEveryRowInOrderAcrossBatchBoundaries) {
    for (size_t batch : {size_t{1}, size_t{4}, size_t{64}})
        for (size_t n : {size_t{0}, size_t{3}, size_t{4}, size_t{9}, size_t{130}}) {
            SCOPED_TRACE("batch " + std::to_string(batch) + ", rows " + std::to_string(n));
            const std::string path = fresh_db("batch");
            file_with_run(path);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            rd::exec(db, path, "PRAGMA foreign_keys = ON");
            rd::exec(db, path, "BEGIN IMMEDIATE");
            rd::exec(db, path, "INSERT INTO vector (runId, moduleName, vectorName, count) VALUES (1, 'm', 'a', 0)");
            rd::exec(db, path, "INSERT INTO vector (runId, moduleName, vectorName, count) VALUES (1, 'm', 'b', 0)");
            std::vector<std::string> want;
            {
                rd::VectorRows rows(db, path, batch);
                for (size_t i = 0; i < n; ++i) {
                    const double v = i % 5 == 2 ? nan_v : static_cast<double>(i) * 0.5;
                    rows.add(1 + static_cast<int64_t>(i % 2), static_cast<double>(i), v);
                    char line[64];
                    std::snprintf(line, sizeof line, "%zu %zu %s", 1 + i % 2, i,
                                  std::isnan(v) ? "NULL" : std::to_string(v).c_str());
                    want.push_back(line);
                }
                rows.flush();
            }
            rd::exec(db, path, "COMMIT");
            std::vector<std::string> got;
            rd::Statement s(db, path, "SELECT vectorId, simTime, value FROM vectorData ORDER BY rowid");
            while (s.step()) {
                char line[64];
                const double v = s.real(2);
                std::snprintf(line, sizeof line, "%lld %lld %s", static_cast<long long>(s.int64(0)),
                              static_cast<long long>(s.real(1)), std::isnan(v) ? "NULL" : std::to_string(v).c_str());
                got.push_back(line);
            }
            s.reset();
            sqlite3_close_v2(db);  // closes once the statements still open are finalized
            EXPECT_EQ(got, want);
        }
}

// A run's write keeps one VectorRows open (its recorded vectors) while
// the series' own writes, and a connection writes run after run: writers
// alive at once on one connection, and later ones, each keep their rows
// and each vector's order.
TEST(VectorRows, WritersSharingAConnectionKeepEachVectorsRowsInOrder) {
    const std::string path = fresh_db("shared");
    file_with_run(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    rd::exec(db, path, "BEGIN IMMEDIATE");
    for (const char* name : {"a", "b", "c"})
        rd::exec(db, path,
                 std::string("INSERT INTO vector (runId, moduleName, vectorName, count) VALUES (1, 'm', '") + name +
                     "', 0)");
    std::vector<std::vector<double>> want(4);
    auto add = [&](rd::VectorRows& rows, int64_t vector, int i) {
        const double t = static_cast<double>(i) + 0.125 * static_cast<double>(vector);
        rows.add(vector, t, -t);
        want[static_cast<size_t>(vector)].push_back(t);
    };
    {
        rd::VectorRows first(db, path, 5), second(db, path, 3);
        for (int i = 0; i < 23; ++i) {
            add(first, 1, i);
            if (i % 2 == 0) add(second, 2, i);
        }
        second.finish();
        add(first, 1, 99);
        first.finish();
    }
    {
        rd::VectorRows later(db, path, 4);
        for (int i = 0; i < 9; ++i) add(later, 3, i);
        later.finish();
    }
    rd::exec(db, path, "COMMIT");
    rd::Statement s(db, path, "SELECT simTime, value FROM vectorData WHERE vectorId = ? ORDER BY rowid");
    for (int64_t v = 1; v <= 3; ++v) {
        SCOPED_TRACE("vector " + std::to_string(v));
        std::vector<double> got;
        s.bind(1, v);
        while (s.step()) {
            got.push_back(s.real(0));
            EXPECT_EQ(s.real(1), -s.real(0));
        }
        s.reset();
        EXPECT_EQ(got, want[static_cast<size_t>(v)]);
    }
    sqlite3_close_v2(db);  // closes once the statements still open are finalized
}

// A run's write has SQLite's check of each row's foreign key off:
// finish() must catch a row whose vector is missing, wherever it falls
// (the first run of rows, a later one, the partial batch at the end), and
// the transaction then leaves no row behind.
TEST(VectorRows, FinishRefusesRowsWhoseVectorDoesNotExist) {
    struct Case {
        const char* where;
        std::vector<int64_t> vectors;  // the vector of each run of 10 rows
    };
    for (const Case& c :
         {Case{"first", {9, 1, 2}}, Case{"middle", {1, 9, 2}}, Case{"last", {1, 2, 9}}, Case{"none", {1, 2, 1}}}) {
        SCOPED_TRACE(c.where);
        const std::string path = fresh_db("missing_vector");
        file_with_run(path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        rd::exec(db, path, "PRAGMA foreign_keys = OFF");
        rd::exec(db, path, "BEGIN IMMEDIATE");
        rd::exec(db, path, "INSERT INTO vector (runId, moduleName, vectorName, count) VALUES (1, 'm', 'a', 0)");
        rd::exec(db, path, "INSERT INTO vector (runId, moduleName, vectorName, count) VALUES (1, 'm', 'b', 0)");
        const bool missing = std::find(c.vectors.begin(), c.vectors.end(), 9) != c.vectors.end();
        try {
            rd::VectorRows rows(db, path, 8);
            for (int64_t v : c.vectors)
                for (int i = 0; i < 10; ++i) rows.add(v, static_cast<double>(i), 1.0);
            rows.finish();
            EXPECT_FALSE(missing) << "no error for rows of vector 9";
            rd::exec(db, path, "COMMIT");
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(missing) << e.what();
            EXPECT_NE(std::string(e.what()).find("vector 9,"), std::string::npos) << e.what();
            rd::exec(db, path, "ROLLBACK");
        }
        sqlite3_close_v2(db);  // closes once the statements still open are finalized
        EXPECT_EQ(count_rows(path), missing ? 0 : 30);
    }
}

}  // namespace
