// Writing a run: one transaction, prepared statements, bound parameters.
#include <cmath>
#include <limits>

#include "results/db_impl.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

// Commits when told to, rolls back otherwise (an exception on the way).
class Transaction {
public:
    Transaction(sqlite3* db, const std::string& path) : db_(db), path_(path) { exec(db, path, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, path_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    const std::string& path_;
    bool done_ = false;
};

// An empty text is stored as NULL (no time, no stderr).
void bind_text_or_null(Statement& s, int i, const std::string& v) {
    if (v.empty()) s.bind_null(i);
    else s.bind(i, v);
}

}  // namespace

int64_t ResultsDb::write_run(const RunRecord& run, const RunResults& results,
                             const std::vector<DerivedScalar>& derived) {
    sqlite3* db = impl_->db;
    const std::string& path = impl_->path;
    Transaction tx(db, path);

    Statement ins_run(db, path,
                      "INSERT INTO run (runNumber, scenario, seed, startTime, endTime, status, complete, stderr, command)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins_run.bind(1, run.run_number).bind(2, run.scenario).bind(3, static_cast<int64_t>(run.seed));
    bind_text_or_null(ins_run, 4, run.start_time);
    bind_text_or_null(ins_run, 5, run.end_time);
    ins_run.bind(6, run.status);
    ins_run.bind(7, int64_t{run.complete && run.status == "completed"});
    bind_text_or_null(ins_run, 8, run.stderr_text);
    bind_text_or_null(ins_run, 9, run.command);
    ins_run.run();
    int64_t run_id = sqlite3_last_insert_rowid(db);

    Statement ins_attr(db, path, "INSERT INTO runAttr (runId, name, value) VALUES (?, ?, ?)");
    for (const auto& [name, value] : run.attrs) ins_attr.bind(1, run_id).bind(2, name).bind(3, value).run();
    Statement ins_param(db, path, "INSERT INTO runParam (runId, name, value) VALUES (?, ?, ?)");
    for (const auto& [name, value] : run.params) ins_param.bind(1, run_id).bind(2, name).bind(3, value).run();

    Statement ins_scalar(db, path,
                         "INSERT INTO scalar (runId, moduleName, scalarName, scalarValue, derived, kernel)"
                         " VALUES (?, ?, ?, ?, ?, ?)");
    for (const ScalarRecord& s : results.scalars)
        ins_scalar.bind(1, run_id).bind(2, s.module).bind(3, s.name).bind(4, s.value).bind(5, int64_t{0})
            .bind(6, int64_t{s.kernel}).run();
    for (const DerivedScalar& s : derived)
        ins_scalar.bind(1, run_id).bind(2, s.module).bind(3, s.name).bind(4, s.value).bind(5, int64_t{1})
            .bind(6, int64_t{0}).run();

    Statement ins_stat(db, path,
                       "INSERT INTO statistic (runId, moduleName, statName, count, mean, stddev, min, max, sum,"
                       " timeWeightedMean) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const StatisticRecord& s : results.statistics)
        ins_stat.bind(1, run_id).bind(2, s.module).bind(3, s.name).bind(4, static_cast<int64_t>(s.count))
            .bind(5, s.mean).bind(6, s.stddev).bind(7, s.min).bind(8, s.max).bind(9, s.sum)
            .bind(10, s.time_weighted_mean).run();

    Statement ins_vec(db, path,
                      "INSERT INTO vector (runId, moduleName, vectorName, count, min, max, sum)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?)");
    Statement ins_data(db, path, "INSERT INTO vectorData (vectorId, simTime, value) VALUES (?, ?, ?)");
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
        ins_vec.bind(1, run_id).bind(2, v.module).bind(3, v.name).bind(4, static_cast<int64_t>(v.values.size()))
            .bind(5, lo).bind(6, hi).bind(7, sum).run();
        int64_t vector_id = sqlite3_last_insert_rowid(db);
        size_t n = std::min(v.times.size(), v.values.size());
        for (size_t i = 0; i < n; ++i) ins_data.bind(1, vector_id).bind(2, v.times[i]).bind(3, v.values[i]).run();
    }

    // The sampled series: one vector per column, read back from its spool
    // chunk by chunk.
    if (results.series) {
        const SampledSeries& series = *results.series;
        std::vector<int64_t> ids;
        for (const SampledSeries::Column& c : series.columns()) {
            ins_vec.bind(1, run_id).bind(2, c.module).bind(3, c.name).bind(4, static_cast<int64_t>(series.rows()))
                .bind(5, c.count > 0 ? c.min : nan).bind(6, c.count > 0 ? c.max : nan).bind(7, c.sum).run();
            ids.push_back(sqlite3_last_insert_rowid(db));
        }
        series.for_each([&](double t, const double* v) {
            for (size_t c = 0; c < ids.size(); ++c) ins_data.bind(1, ids[c]).bind(2, t).bind(3, v[c]).run();
        });
    }

    tx.commit();
    return run_id;
}

void ResultsDb::delete_run(int64_t run_id) {
    Statement del(impl_->db, impl_->path, "DELETE FROM run WHERE runId = ?");
    del.bind(1, run_id).run();
}

}  // namespace cellsim
