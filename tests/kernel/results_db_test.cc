// The results database: a run written and read back, NaN and infinities,
// the complete flag, cascading deletes, several writers on one file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cellsim/results_db.h"

namespace fs = std::filesystem;
using namespace cellsim;

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

// SQLite may keep a write-ahead log and its index beside the database, and leftovers from an
// earlier run must not meet a new file. Removing a file that is not there is no error. Each test
// passes its own name, so tests running at once do not share a file.
std::string fresh_db(const std::string& name) {
    fs::path p = fs::path(testing::TempDir()) / ("results_db_" + name + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
    return p.string();
}

// The complete flag is set whatever the status, so a test that reads it back false shows that the
// status overrode it.
RunRecord record(const std::string& status) {
    RunRecord r;
    r.scenario = "/s/tarq.toml";
    r.seed = 42;
    r.start_time = "2024-01-01T00:00:00Z";
    r.end_time = "2024-01-01T00:00:01Z";
    r.status = status;
    r.complete = true;
    r.command = "cellsim run /s/tarq.toml --seed 42";
    r.attrs = {{"host", "h"}, {"cellsim version", "0.1.0"}};
    r.params = {{"net.queue.Network Grid Size", "8"}};
    return r;
}

// Tests find these rows by position and count them: five scalars, one statistic, one vector of
// three samples. Adding or reordering rows changes what they expect. NaN and infinity appear in
// both the scalars and the statistic, so both kinds of record are checked for them.
RunResults results() {
    RunResults r;
    r.scalars = {{"net.queue", "Users Accepted", 12.0, false},
                 {"net.queue", "Drop Rate", nan_v, false},
                 {"net.queue", "Ratio", inf_v, false},
                 {"net.queue", "Negative", -inf_v, false},
                 {"kernel", "events", 1234.0, true}};
    StatisticRecord st;
    st.module = "net.source";
    st.name = "Generator.Packet Size (bits)";
    st.count = 3;
    st.mean = 2.0;
    st.stddev = nan_v;
    st.min = 1;
    st.max = 3;
    st.sum = 6;
    st.time_weighted_mean = inf_v;
    r.statistics = {st};
    r.vectors = {{"net.queue", "queue.Calls Received (calls/sec)", {0.0, 1.5, 2.0}, {1.0, nan_v, 3.0}}};
    return r;
}

// A count straight from SQL, to see what is in the file itself.
int64_t count(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    // A statement that failed to prepare is null, stepping it does not yield a row, and the result
    // is -1. No caller expects -1, so a misspelt query fails the test rather than passing as zero.
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}  // namespace

TEST(ResultsDb, RunRoundTripKeepsNanAsNullAndInfinities) {
    std::string path = fresh_db("roundtrip");
    int64_t id;
    {
        // The block closes the writing connection, so the checks and the second ResultsDb below
        // work from the file and not from anything this object held in memory.
        ResultsDb db(path);
        id = db.write_run(record("completed"), results(), {{"derived", "drop rate", 0.25}});
    }
    // NaN is NULL in the file; infinities are real values.
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM scalar WHERE scalarValue IS NULL"), 1);
    // 1e308 is below the largest finite double, about 1.8e308, and above the other stored values,
    // so only the infinity matches. NULL satisfies neither this comparison nor the next.
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM scalar WHERE scalarValue > 1e308"), 1);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM scalar WHERE scalarValue < -1e308"), 1);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM vectorData WHERE value IS NULL"), 1);

    ResultsDb db(path);
    auto run = db.read_run(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->record.scenario, "/s/tarq.toml");
    EXPECT_EQ(run->record.seed, 42u);
    EXPECT_EQ(run->record.status, "completed");
    EXPECT_TRUE(run->record.complete);
    EXPECT_EQ(run->record.command, "cellsim run /s/tarq.toml --seed 42");
    EXPECT_EQ(run->record.attrs, record("completed").attrs);
    EXPECT_EQ(run->record.params, record("completed").params);

    auto scalars = db.read_scalars(id);
    ASSERT_EQ(scalars.size(), 6u);
    EXPECT_EQ(scalars[0].name, "Users Accepted");
    EXPECT_EQ(scalars[0].value, 12.0);
    EXPECT_TRUE(std::isnan(scalars[1].value));
    EXPECT_EQ(scalars[2].value, inf_v);
    EXPECT_EQ(scalars[3].value, -inf_v);
    EXPECT_TRUE(scalars[4].kernel);
    EXPECT_FALSE(scalars[4].derived);
    EXPECT_TRUE(scalars[5].derived);
    EXPECT_EQ(scalars[5].value, 0.25);

    auto stats = db.read_statistics(id);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].count, 3u);
    EXPECT_TRUE(std::isnan(stats[0].stddev));
    EXPECT_EQ(stats[0].time_weighted_mean, inf_v);

    auto vectors = db.read_vectors(id);
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].times, (std::vector<double>{0.0, 1.5, 2.0}));
    EXPECT_EQ(vectors[0].values[2], 3.0);
    EXPECT_TRUE(std::isnan(vectors[0].values[1]));
    // The summary row skips the NaN.
    EXPECT_EQ(count(path, "SELECT count FROM vector"), 3);
    // The count of 3 includes the NaN sample. The sum and the maximum leave it out: 1 + 3 = 4, and
    // 3.
    EXPECT_EQ(count(path, "SELECT CAST(sum AS INTEGER) FROM vector"), 4);
    EXPECT_EQ(count(path, "SELECT CAST(max AS INTEGER) FROM vector"), 3);
}

TEST(ResultsDb, OnlyACompletedRunIsMarkedComplete) {
    std::string path = fresh_db("complete");
    ResultsDb db(path);
    for (const char* status : {"completed", "ended", "error", "interrupted", "crashed"}) {
        int64_t id = db.write_run(record(status), results());
        // Every record asks for complete, yet only the status completed keeps it. The case after
        // the loop covers the other half: that status with the flag cleared.
        EXPECT_EQ(db.read_run(id)->record.complete, std::string(status) == "completed") << status;
    }
    RunRecord not_complete = record("completed");
    not_complete.complete = false;
    EXPECT_FALSE(db.read_run(db.write_run(not_complete, results()))->record.complete);
    EXPECT_EQ(db.list_runs().size(), 6u);
}

TEST(ResultsDb, DeletingARunCascadesToEverythingUnderIt) {
    std::string path = fresh_db("cascade");
    ResultsDb db(path);
    int64_t a = db.write_run(record("completed"), results());
    int64_t b = db.write_run(record("interrupted"), results());
    db.delete_run(a);
    auto runs = db.list_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run_id, b);
    EXPECT_TRUE(db.read_scalars(a).empty());
    EXPECT_EQ(db.read_scalars(b).size(), 5u);
    // The tables are queried directly, because the read calls could come back empty while orphaned
    // rows stayed in the file.
    for (const char* table : {"runAttr", "runParam", "scalar", "statistic", "vector"})
        EXPECT_EQ(
            count(path, (std::string("SELECT COUNT(*) FROM ") + table + " WHERE runId = " + std::to_string(a)).c_str()),
            0)
            << table;
    // vectorData is counted whole, not by runId: two runs wrote three samples each, so 6 would
    // mean that a's were left behind.
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM vectorData"), 3);  // b's only
}

TEST(ResultsDb, TextIsBoundNotSpliced) {
    std::string path = fresh_db("quotes");
    ResultsDb db(path);
    RunRecord r = record("completed");
    // Spliced into the statement, the first quote would end the literal and the rest would be read
    // as SQL. Bound, the text comes back unchanged.
    r.scenario = "it's'); DROP TABLE run; --";
    RunResults res;
    res.scalars = {{"a'b", "c\"d", 1.0, false}};
    int64_t id = db.write_run(r, res);
    EXPECT_EQ(db.read_run(id)->record.scenario, r.scenario);
    EXPECT_EQ(db.read_scalars(id)[0].module, "a'b");
}

TEST(ResultsDb, SeveralWritersOnOneFile) {
    std::string path = fresh_db("writers");
    { ResultsDb init(path); }
    // The schema exists before the threads start, so they contend over inserting runs and not over
    // creating tables.
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            ResultsDb db(path);  // a connection each, as separate processes would
            for (int i = 0; i < 10; ++i) db.write_run(record("completed"), results());
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(ResultsDb(path).list_runs().size(), 40u);
}

TEST(ResultsDb, AnUnopenablePathNamesItself) {
    try {
        // SQLite can create a missing file but not a missing directory, so the constructor must
        // throw; reaching FAIL means that it did not.
        ResultsDb db("/nonexistent-dir/x.db");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/x.db"), std::string::npos);
    }
}

namespace {

// The runs in a copy of the file alone, without its -wal.
int64_t runs_in_copy(const std::string& path) {
    const std::string copy = path + ".copy";
    fs::remove(copy);
    fs::copy_file(path, copy);
    const int64_t n = count(copy, "SELECT count(*) FROM run");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy + suffix);
    return n;
}

// A reader inside a read transaction on the file as it is now: it holds
// that state of the file until it ends the transaction.
struct SnapshotReader {
    sqlite3* c = nullptr;
    explicit SnapshotReader(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(c, "BEGIN; SELECT count(*) FROM run", nullptr, nullptr, nullptr);
    }
    void release() { sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr); }
    ~SnapshotReader() { sqlite3_close(c); }
};

}  // namespace

// A writer's close waits for a reader that looks at an older state of the
// file, then moves every run into the file itself.
TEST(ResultsDb, CloseWaitsForAReaderOfAnOlderStateThenHasEveryRunInTheFile) {
    const std::string path = fresh_db("close_waits");
    ResultsDb db(path);
    db.write_run(record("completed"), results());
    SnapshotReader reader(path);
    for (int i = 0; i < 3; ++i) db.write_run(record("completed"), results());
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reader.release();
    });
    EXPECT_NO_THROW(db.close(10000));
    later.join();
    EXPECT_EQ(runs_in_copy(path), 4);
}

// A reader that keeps its older state longer than the close waits: the
// close says where the runs are, and a later writer's close moves them in.
TEST(ResultsDb, CloseSaysWhenAReaderKeepsRunsOutsideTheFile) {
    const std::string path = fresh_db("close_refuses");
    {
        ResultsDb db(path);
        db.write_run(record("completed"), results());
        SnapshotReader reader(path);
        db.write_run(record("completed"), results());
        try {
            db.close(200);
            FAIL() << "closed with a run outside the file";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("are still in " + path + "-wal, not in the file itself"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(runs_in_copy(path), 2);  // what the message warns of
    }
    EXPECT_EQ(ResultsDb(path, ResultsDb::Access::ReadOnly).list_runs().size(), 2u);  // safe in the -wal
    ResultsDb again(path);
    again.close();
    EXPECT_EQ(runs_in_copy(path), 2);
}

// An interrupt ends the wait at once.
TEST(ResultsDb, CloseStopsWaitingWhenInterrupted) {
    const std::string path = fresh_db("close_interrupted");
    ResultsDb db(path);
    db.write_run(record("completed"), results());
    SnapshotReader reader(path);
    db.write_run(record("completed"), results());
    std::atomic<bool> interrupt{true};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(db.close(60000, &interrupt), std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A batch is one transaction: another connection sees none of its runs
// until the commit, then all; a process that dies inside one leaves none;
// a batch given up leaves none, and writing goes on as before after it.
TEST(ResultsDb, ABatchKeepsAllItsRunsOrNone) {
    std::string path = fresh_db("batch");
    {
        ResultsDb db(path);
        db.write_run(record("completed"), results());
        ResultsDb::Batch batch(db);
        db.write_run(record("completed"), results());
        db.write_run(record("error"), results());
        EXPECT_EQ(ResultsDb(path, ResultsDb::Access::ReadOnly).list_runs().size(), 1u);
        EXPECT_THROW(ResultsDb::Batch{db}, std::logic_error);  // one at a time
        batch.commit();
        EXPECT_EQ(ResultsDb(path, ResultsDb::Access::ReadOnly).list_runs().size(), 3u);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResultsDb db(path);
        ResultsDb::Batch batch(db);
        db.write_run(record("completed"), results());
        db.write_run(record("completed"), results());
        _exit(0);  // dies before the commit, as a killed sweep would
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ResultsDb db(path);
    EXPECT_EQ(db.list_runs().size(), 3u);
    {
        ResultsDb::Batch given_up(db);
        db.write_run(record("completed"), results());
    }
    EXPECT_EQ(db.list_runs().size(), 3u);
    int64_t id = db.write_run(record("completed"), results());  // a transaction of its own again
    EXPECT_EQ(ResultsDb(path, ResultsDb::Access::ReadOnly).list_runs().size(), 4u);
    EXPECT_EQ(db.read_scalars(id).size(), 5u);
    EXPECT_EQ(count(path, "SELECT COUNT(*) FROM vectorData"), 4 * 3);
}

// A reader keeps its statements prepared from run to run: each read binds
// its own run, whatever was read before, and none leaves a read
// transaction open after it, which would hold the writer's close back.
TEST(ResultsDb, ReadsOfOneRunAfterAnotherEachSeeTheirOwnRunAndHoldNothingOpen) {
    const std::string path = fresh_db("kept_reads");
    ResultsDb db(path);
    std::vector<std::pair<int64_t, int>> written;  // run id, its own number
    for (int k = 1; k <= 3; ++k) {
        RunRecord r = record("completed");
        r.seed = static_cast<uint64_t>(k);
        r.params = {{"net.queue.Network Grid Size", std::to_string(k)}};
        RunResults res;
        res.scalars = {{"net.queue", "Users Accepted", double(k), false}};
        StatisticRecord st;
        st.module = "net.source";
        st.name = "s";
        st.count = static_cast<uint64_t>(k);
        res.statistics = {st};
        res.vectors = {{"net.queue", "v", std::vector<double>(static_cast<size_t>(k), 1.0),
                        std::vector<double>(static_cast<size_t>(k), double(k))}};
        res.messages = {{double(k), "net.queue", "warning", {"line " + std::to_string(k)}}};
        written.emplace_back(db.write_run(r, res), k);
    }
    ResultsDb reader(path, ResultsDb::Access::ReadOnly);
    for (size_t i : {2u, 0u, 1u, 0u, 2u}) {
        const auto [id, k] = written[i];
        SCOPED_TRACE(k);
        auto run = reader.read_run(id);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->record.seed, static_cast<uint64_t>(k));
        ASSERT_EQ(run->record.params.size(), 1u);
        EXPECT_EQ(run->record.params[0].second, std::to_string(k));
        EXPECT_EQ(run->record.attrs.size(), 2u);
        ASSERT_EQ(reader.read_scalars(id).size(), 1u);
        EXPECT_EQ(reader.read_scalars(id)[0].value, double(k));
        ASSERT_EQ(reader.read_statistics(id).size(), 1u);
        EXPECT_EQ(reader.read_statistics(id)[0].count, static_cast<uint64_t>(k));
        auto vectors = reader.read_vectors(id, "net.queue");
        ASSERT_EQ(vectors.size(), 1u);
        EXPECT_EQ(vectors[0].values, std::vector<double>(static_cast<size_t>(k), double(k)));
        auto messages = reader.read_messages(id);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].lines, std::vector<std::string>{"line " + std::to_string(k)});
    }
    size_t listed = 0;
    reader.for_each_run([&](RunRow&& row) {
        EXPECT_EQ(row.record.seed, static_cast<uint64_t>(written[listed].second));
        EXPECT_EQ(reader.read_scalars(row.run_id)[0].value, double(written[listed].second));  // a read inside
        ++listed;
    });
    EXPECT_EQ(listed, 3u);
    db.write_run(record("completed"), results());
    EXPECT_NO_THROW(db.close(200));  // no reader's older state to wait for
    EXPECT_EQ(runs_in_copy(path), 4);
    EXPECT_EQ(reader.list_runs().size(), 4u);  // and the reader sees the file as it is now
}
