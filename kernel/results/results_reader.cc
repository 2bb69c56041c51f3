// Reading runs back, for the campaign tools and the tests.
#include "results/db_impl.h"
#include "results/results_schema.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

// One read through a statement the connection keeps prepared from run to
// run; reset when the read ends, however it ends, so that no read
// transaction outlives it (a file attached for a copy could not be
// detached). A read must not nest in another through the same SQL, so the
// statement of for_each_run, whose caller reads inside it, is not kept.
class KeptRead {
public:
    // Impl::statement finds the statement by its exact SQL text and prepares it on first use, so
    // two live KeptReads with the same text would share one cursor, and the second would reset the
    // first.
    KeptRead(ResultsDb::Impl& impl, const std::string& sql) : s_(impl.statement(sql)) {}
    ~KeptRead() { s_.reset(); }
    // A copy's destructor would reset the shared statement while the original was still stepping
    // through its rows.
    KeptRead(const KeptRead&) = delete;
    KeptRead& operator=(const KeptRead&) = delete;
    Statement* operator->() const { return &s_; }
    Statement& operator*() const { return s_; }

private:
    // Owned by the connection's statements map, which close() and the destructor clear: a KeptRead
    // must end before either runs.
    Statement& s_;
};

// The (name, value) rows of runAttr or runParam for one run, as written.
std::vector<std::pair<std::string, std::string>> name_values(ResultsDb::Impl& impl, const Table& t, int64_t run_id) {
    // The table name is part of the SQL, so attributes and parameters each get a kept statement of
    // their own.
    KeptRead s(impl, select_sql(t, impl.version) + " WHERE runId = :runId ORDER BY rowid");
    s->bind(":runId", run_id);
    std::vector<std::pair<std::string, std::string>> out;
    while (s->step()) out.emplace_back(s->text("name"), s->text("value"));
    return out;
}

// Needs s already stepped onto a row of the run table, and leaves it there. The two name_values
// reads go through other statements, so the caller can go on stepping s afterwards.
RunRow run_row(ResultsDb::Impl& impl, const Statement& s) {
    const int version = impl.version;
    RunRow r;
    r.run_id = s.int64("runId");
    RunRecord& rec = r.record;
    rec.run_number = s.int64("runNumber");
    rec.scenario = s.text("scenario");
    // SQLite integers are signed 64-bit, so a seed of 2^63 or more is stored as a negative number;
    // the cast brings it back, e.g. -1 becomes 2^64 - 1.
    rec.seed = static_cast<uint64_t>(s.int64("seed"));
    rec.start_time = s.text("startTime");
    rec.end_time = s.text("endTime");
    rec.status = s.text("status");
    rec.complete = s.int64("complete") != 0;
    rec.stderr_text = s.text("stderr");
    rec.command = s.text("command");
    // select_sql leaves out columns newer than the file, so this one may be asked for only from
    // version 2 on, and wholeRunNames only from version 3 on.
    rec.warnings = version >= 2 ? s.int64("warnings") : 0;
    rec.whole_run_names = version >= 3 && s.int64("wholeRunNames") != 0;
    rec.attrs = name_values(impl, run_attr_table, r.run_id);
    rec.params = name_values(impl, run_param_table, r.run_id);
    return r;
}

}  // namespace

std::vector<RunRow> ResultsDb::list_runs() const {
    std::vector<RunRow> out;
    for_each_run([&](RunRow&& r) { out.push_back(std::move(r)); });
    return out;
}

// Runs come in ascending runId, built one at a time, so a caller that keeps none holds a single
// run in memory. The read stays open while f runs.
void ResultsDb::for_each_run(const std::function<void(RunRow&&)>& f) const {
    // A fresh file has no tables yet, and preparing the select would fail on it.
    if (impl_->empty()) return;
    Statement s(impl_->db, impl_->path, select_sql(run_table, impl_->version) + " ORDER BY runId");
    while (s.step()) f(run_row(*impl_, s));
}

std::optional<RunRow> ResultsDb::read_run(int64_t run_id) const {
    if (impl_->empty()) return std::nullopt;
    KeptRead s(*impl_, select_sql(run_table, impl_->version) + " WHERE runId = :runId");
    s->bind(":runId", run_id);
    // runId is the primary key, so there is at most one row and one step settles it.
    if (!s->step()) return std::nullopt;
    return run_row(*impl_, *s);
}

// An unknown run id gives an empty list, the same as a run without scalars.
std::vector<ScalarRow> ResultsDb::read_scalars(int64_t run_id) const {
    if (impl_->empty()) return {};
    KeptRead s(*impl_, select_sql(scalar_table, impl_->version) + " WHERE runId = :runId ORDER BY rowid");
    s->bind(":runId", run_id);
    std::vector<ScalarRow> out;
    while (s->step())
        out.push_back(ScalarRow{s->text("moduleName"), s->text("scalarName"), s->real("scalarValue"),
                                s->int64("derived") != 0, s->int64("kernel") != 0});
    return out;
}

std::vector<MessageRecord> ResultsDb::read_messages(int64_t run_id) const {
    if (impl_->empty()) return {};
    // select_sql filters columns but not tables, so without this check it would name a runMessage
    // table that a version 1 file lacks.
    if (impl_->version < 2) return {};  // a file from before messages were kept
    KeptRead s(*impl_, select_sql(run_message_table, impl_->version) + " WHERE runId = :runId ORDER BY rowid");
    s->bind(":runId", run_id);
    std::vector<MessageRecord> out;
    while (s->step()) {
        MessageRecord m{s->real("simTime"), s->text("moduleName"), s->text("kind"), {}};
        std::string text = s->text("text");
        size_t pos = 0;
        // Undoes the joining with line breaks and keeps empty lines: "a\n\nb" is cut at 1 and 2
        // into "a", "" and "b". An empty text still gives one empty line.
        for (;;) {
            size_t nl = text.find('\n', pos);
            m.lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<StatisticRecord> ResultsDb::read_statistics(int64_t run_id) const {
    if (impl_->empty()) return {};
    KeptRead s(*impl_, select_sql(statistic_table, impl_->version) + " WHERE runId = :runId ORDER BY rowid");
    s->bind(":runId", run_id);
    std::vector<StatisticRecord> out;
    while (s->step()) {
        StatisticRecord r;
        r.module = s->text("moduleName");
        r.name = s->text("statName");
        r.count = static_cast<uint64_t>(s->int64("count"));
        r.mean = s->real("mean");
        r.stddev = s->real("stddev");
        r.min = s->real("min");
        r.max = s->real("max");
        r.sum = s->real("sum");
        r.time_weighted_mean = s->real("timeWeightedMean");
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<VectorRecord> ResultsDb::read_vectors(int64_t run_id, const std::string& module) const {
    if (impl_->empty()) return {};
    // The module filter changes the SQL text, so filtered and unfiltered reads are kept as two
    // statements, and :module may be bound only where the text contains it.
    KeptRead s(*impl_, select_sql(vector_table, impl_->version) + " WHERE runId = :runId" +
                           (module.empty() ? "" : " AND moduleName = :module") + " ORDER BY vectorId");
    if (!module.empty()) s->bind(":module", module);
    // Stays open beside s, which is allowed because their SQL differs; one statement serves every
    // vector of the run.
    KeptRead data(*impl_, select_sql(vector_data_table, impl_->version) + " WHERE vectorId = :vectorId ORDER BY rowid");
    s->bind(":runId", run_id);
    std::vector<VectorRecord> out;
    while (s->step()) {
        VectorRecord v;
        v.module = s->text("moduleName");
        v.name = s->text("vectorName");
        data->bind(":vectorId", s->int64("vectorId"));
        while (data->step()) {
            v.times.push_back(data->real("simTime"));
            v.values.push_back(data->real("value"));
        }
        // SQLite refuses to bind a statement that has been stepped and not reset, so this must
        // come before the next vector's id is bound.
        data->reset();
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace cellsim
