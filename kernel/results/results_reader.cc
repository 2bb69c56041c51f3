// Reading runs back, for the campaign tools and the tests.
#include "results/db_impl.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

constexpr const char* run_columns =
    "SELECT runId, runNumber, scenario, seed, startTime, endTime, status, complete, stderr, command FROM run";

// The (name, value) rows of runAttr or runParam for one run, as written.
std::vector<std::pair<std::string, std::string>> name_values(sqlite3* db, const std::string& path, const char* sql,
                                                             int64_t run_id) {
    Statement s(db, path, sql);
    s.bind(1, run_id);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.step()) out.emplace_back(s.text(0), s.text(1));
    return out;
}

RunRow run_row(sqlite3* db, const std::string& path, const Statement& s) {
    RunRow r;
    r.run_id = s.int64(0);
    RunRecord& rec = r.record;
    rec.run_number = s.int64(1);
    rec.scenario = s.text(2);
    rec.seed = static_cast<uint64_t>(s.int64(3));
    rec.start_time = s.text(4);
    rec.end_time = s.text(5);
    rec.status = s.text(6);
    rec.complete = s.int64(7) != 0;
    rec.stderr_text = s.text(8);
    rec.command = s.text(9);
    rec.attrs = name_values(db, path, "SELECT name, value FROM runAttr WHERE runId = ? ORDER BY rowid", r.run_id);
    rec.params = name_values(db, path, "SELECT name, value FROM runParam WHERE runId = ? ORDER BY rowid", r.run_id);
    return r;
}

}  // namespace

std::vector<RunRow> ResultsDb::list_runs() const {
    Statement s(impl_->db, impl_->path, (std::string(run_columns) + " ORDER BY runId").c_str());
    std::vector<RunRow> out;
    while (s.step()) out.push_back(run_row(impl_->db, impl_->path, s));
    return out;
}

std::optional<RunRow> ResultsDb::read_run(int64_t run_id) const {
    Statement s(impl_->db, impl_->path, (std::string(run_columns) + " WHERE runId = ?").c_str());
    s.bind(1, run_id);
    if (!s.step()) return std::nullopt;
    return run_row(impl_->db, impl_->path, s);
}

std::vector<ScalarRow> ResultsDb::read_scalars(int64_t run_id) const {
    Statement s(impl_->db, impl_->path,
                "SELECT moduleName, scalarName, scalarValue, derived, kernel FROM scalar WHERE runId = ? ORDER BY rowid");
    s.bind(1, run_id);
    std::vector<ScalarRow> out;
    while (s.step()) out.push_back(ScalarRow{s.text(0), s.text(1), s.real(2), s.int64(3) != 0, s.int64(4) != 0});
    return out;
}

std::vector<StatisticRecord> ResultsDb::read_statistics(int64_t run_id) const {
    Statement s(impl_->db, impl_->path,
                "SELECT moduleName, statName, count, mean, stddev, min, max, sum, timeWeightedMean"
                " FROM statistic WHERE runId = ? ORDER BY rowid");
    s.bind(1, run_id);
    std::vector<StatisticRecord> out;
    while (s.step()) {
        StatisticRecord r;
        r.module = s.text(0);
        r.name = s.text(1);
        r.count = static_cast<uint64_t>(s.int64(2));
        r.mean = s.real(3);
        r.stddev = s.real(4);
        r.min = s.real(5);
        r.max = s.real(6);
        r.sum = s.real(7);
        r.time_weighted_mean = s.real(8);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<VectorRecord> ResultsDb::read_vectors(int64_t run_id) const {
    Statement s(impl_->db, impl_->path,
                "SELECT vectorId, moduleName, vectorName FROM vector WHERE runId = ? ORDER BY vectorId");
    Statement data(impl_->db, impl_->path, "SELECT simTime, value FROM vectorData WHERE vectorId = ? ORDER BY rowid");
    s.bind(1, run_id);
    std::vector<VectorRecord> out;
    while (s.step()) {
        VectorRecord v;
        v.module = s.text(1);
        v.name = s.text(2);
        data.bind(1, s.int64(0));
        while (data.step()) {
            v.times.push_back(data.real(0));
            v.values.push_back(data.real(1));
        }
        data.reset();
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace cellsim
