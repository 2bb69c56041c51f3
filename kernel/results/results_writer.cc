// Writing a run: one transaction, prepared statements, bound parameters.
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

#include "results/db_impl.h"
#include "results/results_schema.h"
#include "results/sqlite_statement.h"
#include "results/vector_rows.h"

namespace cellsim {

using namespace results_detail;

namespace {

// Commits when told to, rolls back otherwise (an exception on the way).
// Inside a batch, a savepoint of the batch's transaction.
class Transaction {
public:
    explicit Transaction(ResultsDb::Impl& impl) : impl_(impl), nested_(impl.in_batch) {
        if (nested_) exec(impl.db, impl.path, "SAVEPOINT write_one");
        else impl.begin_write();
    }
    ~Transaction() {
        if (done_) return;
        if (nested_) sqlite3_exec(impl_.db, "ROLLBACK TO write_one; RELEASE write_one", nullptr, nullptr, nullptr);
        else sqlite3_exec(impl_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(impl_.db, impl_.path, nested_ ? "RELEASE write_one" : "COMMIT");
        done_ = true;
    }

private:
    ResultsDb::Impl& impl_;
    bool nested_;
    bool done_ = false;
};

// SQLite's check of each new row's foreign key, off for a write that only
// adds rows: its rows refer only to the run row and the vector rows it
// inserts itself, under the write lock, where no other connection can
// remove them. The check per row (a look-up of the parent, a fifth of a
// series row's cost) becomes one per parent before the commit (check_run,
// VectorRows::finish). SQLite takes the setting only between transactions,
// so this is made before the transaction begins and undone after it ends.
class ForeignKeysOff {
public:
    ForeignKeysOff(sqlite3* db, const std::string& path) : db_(db) { exec(db, path, "PRAGMA foreign_keys = OFF"); }
    ~ForeignKeysOff() { sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr); }
    ForeignKeysOff(const ForeignKeysOff&) = delete;
    ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

private:
    sqlite3* db_;
};

// The parent of every row that refers to the run by runId.
void check_run(ResultsDb::Impl& impl, int64_t run_id) {
    Statement& exists = impl.statement("SELECT count(*) FROM run WHERE runId = ?");
    exists.bind(1, run_id).step();
    const bool found = exists.int64(0) == 1;
    exists.reset();
    if (!found)
        throw std::runtime_error(fmt::format(
            "results database {}: the rows of run {} refer to a run that does not exist", impl.path, run_id));
}

// A batch of additions has the checks that drive the cascades off.
void refuse_replacing_in_additions(const ResultsDb::Impl& impl, bool deletes) {
    if (deletes && impl.batch_adds_only)
        throw std::logic_error(impl.path + ": a run replaced or deleted inside a batch of additions");
}

// An empty text is stored as NULL (no time, no stderr).
void bind_text_or_null(Statement& s, const char* name, const std::string& v) {
    if (v.empty()) s.bind_null(name);
    else s.bind(name, v);
}

}  // namespace

// Adds 1 for each message whose kind is not "breakpoint". Kinds a, breakpoint, b give 2, though
// write_run stores all three as message rows, so the warnings column can be smaller than the
// number of rows.
int64_t counted_messages(const std::vector<MessageRecord>& messages) {
    int64_t n = 0;
    for (const MessageRecord& m : messages) n += m.kind != "breakpoint";
    return n;
}

namespace {

// The run's row, its attributes and its parameters; returns its runId.
int64_t insert_run(ResultsDb::Impl& impl, const RunRecord& run, const std::vector<MessageRecord>& messages) {
    static const std::string run_sql = insert_sql(run_table), attr_sql = insert_sql(run_attr_table),
                             param_sql = insert_sql(run_param_table);
    Statement& ins_run = impl.statement(run_sql);
    ins_run.bind(":runNumber", run.run_number)
        .bind(":scenario", run.scenario)
        .bind(":seed", static_cast<int64_t>(run.seed));
    bind_text_or_null(ins_run, ":startTime", run.start_time);
    bind_text_or_null(ins_run, ":endTime", run.end_time);
    ins_run.bind(":status", run.status);
    ins_run.bind(":complete", int64_t{run.complete && run.status == "completed"});
    bind_text_or_null(ins_run, ":stderr", run.stderr_text);
    bind_text_or_null(ins_run, ":command", run.command);
    ins_run.bind(":warnings", counted_messages(messages));
    ins_run.bind(":wholeRunNames", int64_t{1});  // this release's meaning of names
    ins_run.run();
    const int64_t run_id = sqlite3_last_insert_rowid(impl.db);

    Statement& ins_attr = impl.statement(attr_sql);
    for (const auto& [name, value] : run.attrs)
        ins_attr.bind(":runId", run_id).bind(":name", name).bind(":value", value).run();
    Statement& ins_param = impl.statement(param_sql);
    for (const auto& [name, value] : run.params)
        ins_param.bind(":runId", run_id).bind(":name", name).bind(":value", value).run();
    return run_id;
}

// Every message the run reported, breakpoints included, one text per message.
void insert_messages(sqlite3* db, const std::string& path, int64_t run_id, const std::vector<MessageRecord>& messages) {
    Statement ins_message(db, path, insert_sql(run_message_table));
    for (const MessageRecord& m : messages) {
        std::string text;
        for (const std::string& l : m.lines) text += (text.empty() ? "" : "\n") + l;
        ins_message.bind(":runId", run_id)
            .bind(":kind", m.kind)
            .bind(":moduleName", m.module)
            .bind(":simTime", m.time)
            .bind(":text", text)
            .run();
    }
}

// The run's own scalars, then the derived metrics (marked derived).
void insert_scalars(ResultsDb::Impl& impl, int64_t run_id, const std::vector<ScalarRecord>& scalars,
                    const std::vector<DerivedScalar>& derived) {
    static const std::string sql = insert_sql(scalar_table);
    Statement& ins_scalar = impl.statement(sql);
    auto scalar = [&](const std::string& module, const std::string& name, double value, bool is_derived, bool kernel) {
        ins_scalar.bind(":runId", run_id)
            .bind(":moduleName", module)
            .bind(":scalarName", name)
            .bind(":scalarValue", value)
            .bind(":derived", int64_t{is_derived})
            .bind(":kernel", int64_t{kernel})
            .run();
    };
    for (const ScalarRecord& s : scalars) scalar(s.module, s.name, s.value, false, s.kernel);
    for (const DerivedScalar& s : derived) scalar(s.module, s.name, s.value, true, false);
}

void insert_statistics(sqlite3* db, const std::string& path, int64_t run_id,
                       const std::vector<StatisticRecord>& statistics) {
    Statement ins_stat(db, path, insert_sql(statistic_table));
    for (const StatisticRecord& s : statistics)
        ins_stat.bind(":runId", run_id)
            .bind(":moduleName", s.module)
            .bind(":statName", s.name)
            .bind(":count", static_cast<int64_t>(s.count))
            .bind(":mean", s.mean)
            .bind(":stddev", s.stddev)
            .bind(":min", s.min)
            .bind(":max", s.max)
            .bind(":sum", s.sum)
            .bind(":timeWeightedMean", s.time_weighted_mean)
            .run();
}

}  // namespace

int64_t ResultsDb::write_run(const RunRecord& run, const RunResults& results, const std::vector<DerivedScalar>& derived,
                             const std::vector<int64_t>& replaces) {
    sqlite3* db = impl_->db;
    const std::string& path = impl_->path;
    // A write that deletes the runs it replaces needs the cascades, which
    // the foreign keys drive: it keeps the check per row; so does a write
    // inside a batch that may replace runs, whose transaction is already
    // open (SQLite takes the setting only between transactions; a batch of
    // additions switches it off before its own). Declared before the
    // transaction, so it is undone after the commit or the rollback.
    refuse_replacing_in_additions(*impl_, !replaces.empty());
    std::optional<ForeignKeysOff> fk_off;
    if (replaces.empty() && !impl_->in_batch) fk_off.emplace(db, path);
    const bool checked_once = fk_off || impl_->batch_adds_only;
    Transaction tx(*impl_);

    const int64_t run_id = insert_run(*impl_, run, results.messages);
    insert_messages(db, path, run_id, results.messages);
    insert_scalars(*impl_, run_id, results.scalars, derived);
    insert_statistics(db, path, run_id, results.statistics);

    Statement ins_vec(db, path, insert_sql(vector_table));
    VectorRows rows(db, path);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const VectorRecord& v : results.vectors) {
        // min and max over the values that are numbers; none: NULL.
        double lo = nan, hi = nan, sum = 0;
        for (double x : v.values) {
            if (std::isnan(x)) continue;
            lo = std::isnan(lo) ? x : std::min(lo, x);
            hi = std::isnan(hi) ? x : std::max(hi, x);
            sum += x;
        }
        ins_vec.bind(":runId", run_id)
            .bind(":moduleName", v.module)
            .bind(":vectorName", v.name)
            .bind(":count", static_cast<int64_t>(v.values.size()))
            .bind(":min", lo)
            .bind(":max", hi)
            .bind(":sum", sum)
            .run();
        int64_t vector_id = sqlite3_last_insert_rowid(db);
        size_t n = std::min(v.times.size(), v.values.size());
        for (size_t i = 0; i < n; ++i) rows.add(vector_id, v.times[i], v.values[i]);
    }
    rows.finish();

    // The sampled series: one vector per column, read back from its spool.
    if (results.series) write_series(db, path, run_id, *results.series);

    if (!replaces.empty()) {
        Statement del(db, path, "DELETE FROM run WHERE runId = :runId");
        for (int64_t old : replaces) del.bind(":runId", old).run();
    }
    if (checked_once) check_run(*impl_, run_id);
    tx.commit();
    return run_id;
}

namespace {

// Detaches the sources a write outside a batch copied, once its
// transaction has ended (declared before it).
class SourcesDetached {
public:
    explicit SourcesDetached(ResultsDb::Impl& impl) : impl_(impl) {}
    ~SourcesDetached() {
        if (!impl_.in_batch) impl_.detach_all();
    }
    SourcesDetached(const SourcesDetached&) = delete;
    SourcesDetached& operator=(const SourcesDetached&) = delete;

private:
    ResultsDb::Impl& impl_;
};

// Runs `sql` once with its parameters bound in order.
template <typename... Values>
void run_once(sqlite3* db, const std::string& path, const std::string& sql, Values... values) {
    Statement s(db, path, sql);
    int i = 1;
    (s.bind(i++, values), ...);
    s.run();
}

}  // namespace

int64_t ResultsDb::copy_run(const RunRecord& run, const RunSource& source, const std::vector<DerivedScalar>& derived,
                            const std::vector<int64_t>& replaces) {
    sqlite3* db = impl_->db;
    const std::string& path = impl_->path;
    const std::string& in = source.schema;
    // As write_run: the check of each row's reference once per parent when
    // the write only adds rows outside a batch.
    refuse_replacing_in_additions(*impl_, !replaces.empty());
    SourcesDetached detached(*impl_);
    std::optional<ForeignKeysOff> fk_off;
    if (replaces.empty() && !impl_->in_batch) fk_off.emplace(db, path);
    const bool checked_once = fk_off || impl_->batch_adds_only;
    Transaction tx(*impl_);

    // The rows in write_run's order and as read_run_file and write_run
    // would give them: each table's rows of the run in their order, the
    // derived scalars the caller's.
    const int64_t run_id = insert_run(*impl_, run, source.messages);
    if (!source.messages.empty())
        run_once(db, path,
                 "INSERT INTO main.runMessage (runId, kind, moduleName, simTime, text) SELECT ?, kind, moduleName, "
                 "simTime, text FROM " +
                     in + ".runMessage WHERE runId = ? ORDER BY rowid",
                 run_id, source.run_id);
    run_once(db, path,
             "INSERT INTO main.scalar (runId, moduleName, scalarName, scalarValue, derived, kernel) SELECT ?, "
             "moduleName, scalarName, scalarValue, 0, kernel != 0 FROM " +
                 in + ".scalar WHERE runId = ? AND derived = 0 ORDER BY rowid",
             run_id, source.run_id);
    insert_scalars(*impl_, run_id, {}, derived);
    run_once(db, path,
             "INSERT INTO main.statistic (runId, moduleName, statName, count, mean, stddev, min, max, sum, "
             "timeWeightedMean) SELECT ?, moduleName, statName, count, mean, stddev, min, max, sum, timeWeightedMean "
             "FROM " +
                 in + ".statistic WHERE runId = ? ORDER BY rowid",
             run_id, source.run_id);
    if (source.vectors > 0) {
        // New vector ids are given in order, one after another (the write
        // lock is held), so the source's range moves by one offset.
        run_once(db, path,
                 "INSERT INTO main.vector (runId, moduleName, vectorName, count, min, max, sum) SELECT ?, moduleName, "
                 "vectorName, count, min, max, sum FROM " +
                     in + ".vector WHERE runId = ? ORDER BY vectorId",
                 run_id, source.run_id);
        const int64_t first = sqlite3_last_insert_rowid(db) - source.vectors + 1;
        run_once(db, path,
                 "INSERT INTO main.vectorData (vectorId, simTime, value) SELECT vectorId + ?, simTime, value FROM " +
                     in + ".vectorData WHERE vectorId BETWEEN ? AND ? ORDER BY vectorId, rowid",
                 first - source.first_vector, source.first_vector, source.first_vector + source.vectors - 1);
    }
    if (!replaces.empty()) {
        Statement del(db, path, "DELETE FROM run WHERE runId = :runId");
        for (int64_t old : replaces) del.bind(":runId", old).run();
    }
    if (checked_once) {
        check_run(*impl_, run_id);
        Statement& vectors = impl_->statement("SELECT count(*) FROM vector WHERE runId = ?");
        vectors.bind(1, run_id).step();
        const int64_t copied = vectors.int64(0);
        vectors.reset();
        if (copied != source.vectors)
            throw std::runtime_error(
                fmt::format("results database {}: the vectors copied into run {} are not all there", path, run_id));
    }
    tx.commit();
    return run_id;
}

void ResultsDb::sync_each_commit(bool sync) {
    if (sync == !impl_->commits_unsynced) return;
    exec(impl_->db, impl_->path, sync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    impl_->commits_unsynced = !sync;
}

void ResultsDb::skip_syncs() { exec(impl_->db, impl_->path, "PRAGMA synchronous = OFF"); }

ResultsDb::Batch::Batch(ResultsDb& db, bool adds_only) : db_(db), adds_only_(adds_only) {
    Impl& impl = *db.impl_;
    if (impl.in_batch) throw std::logic_error(impl.path + ": a batch of writes is already open");
    // Before the transaction: SQLite takes the setting only between them.
    if (adds_only_) exec(impl.db, impl.path, "PRAGMA foreign_keys = OFF");
    try {
        impl.begin_write();
    } catch (...) {
        if (adds_only_) sqlite3_exec(impl.db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        throw;
    }
    impl.in_batch = true;
    impl.batch_adds_only = adds_only_;
}

ResultsDb::Batch::~Batch() {
    if (!open_) return;
    sqlite3_exec(db_.impl_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    end();
}

void ResultsDb::Batch::commit() {
    if (!open_) return;
    exec(db_.impl_->db, db_.impl_->path, "COMMIT");
    end();
}

void ResultsDb::Batch::end() {
    open_ = false;
    Impl& impl = *db_.impl_;
    impl.in_batch = false;
    impl.batch_adds_only = false;
    impl.detach_all();
    if (adds_only_) sqlite3_exec(impl.db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

void ResultsDb::delete_run(int64_t run_id) {
    if (impl_->empty()) return;
    refuse_replacing_in_additions(*impl_, true);
    Transaction tx(*impl_);
    Statement del(impl_->db, impl_->path, "DELETE FROM run WHERE runId = :runId");
    del.bind(":runId", run_id).run();
    tx.commit();
}

}  // namespace cellsim
