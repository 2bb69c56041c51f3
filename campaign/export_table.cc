/*
 * Writes a campaign table to a stream as CSV or JSON, in the layout the options select.
 * export_table tries the layouts in a fixed order: wide first, then vectors, provenance, and last
 * the long per-point or per-run table. Each layout builds its column names, hands them to a
 * TableWriter and then pushes cells by position, so its header code and row code must change
 * together. A cell carries both renderings and the writer picks one. check_vector_patterns stands
 * apart: export_table does not call it, and a pattern that matches nothing merely gives no rows
 * there.
 */
#include "campaign/export_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "common/json_text.h"
#include "common/number_text.h"
#include "analysis/derived_metrics.h"
#include "campaign/campaign_spec.h"
#include "campaign/provenance.h"
#include "cellsim/nearest_names.h"

namespace cellsim::campaign {
namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: uniform (1, 2) gets quotes around it, while say "hi" becomes "say ""hi""".
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += "\"\"";
        else out += c;
    }
    return out + "\"";
}

std::string csv_number(double v) { return std::isnan(v) ? "" : number_text(v); }

std::string json_number(double v) { return cellsim::json_number(v, JsonNonFinite::null_and_overflow); }

// A parameter value as a JSON number when it is one, else a string.
std::string json_param(const std::string& text) {
    const char* b = text.data();
    const char* e = b + text.size();
    int64_t i = 0;
    // Integers are tried first because a double would lose digits of large ones, such as
    // 9007199254740993. The whole text must be consumed, so 12abc stays a string.
    if (auto r = std::from_chars(b, e, i); !text.empty() && r.ec == std::errc() && r.ptr == e) return std::to_string(i);
    double d = 0;
    // from_chars also accepts inf and nan, which JSON has no numbers for; the isfinite test sends
    // them on to the string case.
    if (auto r = std::from_chars(b, e, d); !text.empty() && r.ec == std::errc() && r.ptr == e && std::isfinite(d))
        return fmt::format("{}", d);
    return json_string(text);
}

// One table writer for both formats: columns named once, cells typed.
class TableWriter {
public:
    // The CSV header goes out here, so the column list must be complete before a writer is made.
    // In JSON the names are kept and repeated in each record.
    TableWriter(std::ostream& out, ExportFormat f, std::vector<std::string> columns)
        : out_(out), format_(f), columns_(std::move(columns)) {
        if (format_ == ExportFormat::Csv) {
            for (size_t i = 0; i < columns_.size(); ++i) out_ << (i ? "," : "") << csv_field(columns_[i]);
            out_ << "\n";
        } else {
            out_ << "[";
        }
    }
    ~TableWriter() {
        // The JSON array is closed only when the writer is destroyed, so the output is incomplete
        // while it lives. Without rows the result is [] on one line.
        if (format_ == ExportFormat::Json) out_ << (rows_ ? "\n]\n" : "]\n");
    }

    struct Cell {
        std::string csv;
        std::string json;
    };
    static Cell text(const std::string& s) { return {csv_field(s), json_string(s)}; }
    // An empty parameter value is null in JSON, whereas text() would write an empty string.
    static Cell param(const std::string& s) { return {csv_field(s), s.empty() ? "null" : json_param(s)}; }
    static Cell number(double v) { return {csv_number(v), json_number(v)}; }
    static Cell integer(int64_t v) { return {std::to_string(v), std::to_string(v)}; }
    // For seeds, which use the full 64 bits: through integer() the largest one,
    // 18446744073709551615, would come out as -1.
    static Cell unsigned_integer(uint64_t v) { return {std::to_string(v), std::to_string(v)}; }

    // Cells match the columns by position alone. JSON looks up a column name for each cell, so a
    // row must not have more cells than there are columns.
    void row(const std::vector<Cell>& cells) {
        if (format_ == ExportFormat::Csv) {
            for (size_t i = 0; i < cells.size(); ++i) out_ << (i ? "," : "") << cells[i].csv;
            out_ << "\n";
        } else {
            // The comma goes before each record but the first, so no trailing comma is left
            // however many rows follow.
            out_ << (rows_ ? ",\n" : "\n") << "{";
            for (size_t i = 0; i < cells.size(); ++i)
                out_ << (i ? ", " : "") << json_string(columns_[i]) << ": " << cells[i].json;
            out_ << "}";
        }
        ++rows_;
    }

private:
    // The stream must outlive the writer, whose destructor still writes to it.
    std::ostream& out_;
    ExportFormat format_;
    std::vector<std::string> columns_;
    size_t rows_ = 0;
};

// The theory of a metric at a point, when the table has theory columns.
const MetricTheory* theory_of(const ExportOptions& opt, const std::string& module, const std::string& name) {
    // The result points into opt.theory_of, so it is good only while opt lives and is unchanged.
    // It is null when theory is off, the module is not the derived one or the metric has no entry;
    // theory_value and theory_method both accept null.
    if (!opt.theory || module != analysis::derived_module) return nullptr;
    auto it = opt.theory_of.find(name);
    return it == opt.theory_of.end() ? nullptr : &it->second;
}

// A point beyond the end of the vector counts as having no theory, so the vectors may be shorter
// than the table's points.
double theory_value(const MetricTheory* mt, size_t point) {
    return mt && point < mt->value.size() ? mt->value[point] : std::numeric_limits<double>::quiet_NaN();
}

std::string theory_method(const MetricTheory* mt, size_t point) {
    return mt && point < mt->method.size() ? mt->method[point] : "";
}

// A wide table's theory columns: one pair per derived metric, whether or
// not the theory gives it, so the columns do not depend on the scenario.
bool has_theory_columns(const ExportOptions& opt, const std::string& module) {
    return opt.theory && module == analysis::derived_module;
}

// The metrics a wide table has columns for, in the order first written,
// with their column names.
struct WideColumn {
    std::string module;
    std::string name;
    // Used for the header only. Values are looked up by module and name, so a changed label does
    // not part a column from its data.
    std::string label;
};

// Scans the scalars of the whole table, with the metric filter but not the where filters. A column
// can thus be empty in all the rows that are written.
std::vector<WideColumn> wide_columns(const CampaignTable& t, const std::vector<std::string>& metrics) {
    std::vector<WideColumn> out;
    std::map<std::pair<std::string, std::string>, size_t> index;
    std::map<std::string, int> modules_of_name;
    std::vector<CampaignParam> params;
    // metric_name_clash takes CampaignParam, while the table has only the names, so each name is
    // wrapped with the other fields empty.
    for (const std::string& p : t.param_names) params.push_back(CampaignParam{p, {}, {}});
    for (const StoredScalar& s : t.scalars) {
        if (!metric_wanted(metrics, s.module, s.name)) continue;
        // Inserting fails for a pair already seen, which keeps the columns in first-written order
        // and lets the count below rise once per module. If modules a and b both write delay, it
        // reaches 2 and the labels become a:delay and b:delay.
        if (!index.try_emplace({s.module, s.name}, out.size()).second) continue;
        out.push_back({s.module, s.name, s.name});
        ++modules_of_name[s.name];
    }
    // A name written by several modules, or one that is also a fixed column
    // or a parameter (in files written before such metric names were
    // refused), is told apart by its module.
    for (WideColumn& c : out)
        if (modules_of_name[c.name] > 1 || !metric_name_clash(c.name, params).empty())
            c.label = c.module + ":" + c.name;
    return out;
}

void export_wide(std::ostream& out, const CampaignTable& t, const ExportOptions& opt) {
    using W = TableWriter;
    std::vector<WideColumn> metrics = wide_columns(t, opt.metrics);
    std::vector<std::string> columns;
    if (!opt.points) columns = {"run", "name"};
    for (const std::string& p : t.param_names) columns.push_back(p);
    if (opt.points) {
        for (const WideColumn& m : metrics) {
            // The order of these names, and of the optional groups after them, has to match the
            // order in which the cells are pushed below.
            for (const char* stat : {"n", "mean", "stddev", "ci_lo", "ci_hi"})
                columns.push_back(fmt::format("{}({})", stat, m.label));
            if (opt.interval)
                for (const char* stat : {"halfwidth", "interval", "interval note"})
                    columns.push_back(fmt::format("{}({})", stat, m.label));
            if (has_theory_columns(opt, m.module))
                for (const char* stat : {"theory", "theory method"})
                    columns.push_back(fmt::format("{}({})", stat, m.label));
        }
        W w(out, opt.format, columns);
        std::vector<PointMetric> pms = point_metrics(t, opt.metrics, opt.where, opt.level);
        // Holds pointers into pms, which must therefore not be changed while this index is in use.
        std::map<std::pair<size_t, std::pair<std::string, std::string>>, const PointMetric*> by;
        std::vector<size_t> points;
        for (const PointMetric& pm : pms) {
            by[{pm.point, {pm.module, pm.name}}] = &pm;
            // Only points with at least one metric left after the filters get a row.
            if (std::find(points.begin(), points.end(), pm.point) == points.end()) points.push_back(pm.point);
        }
        std::sort(points.begin(), points.end());
        for (size_t point : points) {
            std::vector<W::Cell> cells;
            for (const std::string& p : t.param_names) cells.push_back(W::param(t.param(point, p)));
            for (const WideColumn& m : metrics) {
                auto it = by.find({point, {m.module, m.name}});
                // A metric missing at this point is filled from the summary of an empty sample, so
                // the row keeps its full width.
                analysis::Summary s = it == by.end() ? analysis::summarize({}) : it->second->summary;
                for (W::Cell c :
                     {W::integer(s.n), W::number(s.mean), W::number(s.stddev), W::number(s.ci_lo), W::number(s.ci_hi)})
                    cells.push_back(std::move(c));
                if (opt.interval) {
                    cells.push_back(W::number(s.halfwidth));
                    cells.push_back(W::text(it == by.end() ? "" : it->second->method));
                    cells.push_back(W::text(it == by.end() ? "" : it->second->note));
                }
                if (has_theory_columns(opt, m.module)) {
                    // May be null although the columns exist; the two helpers then give NaN and an
                    // empty text, and the row stays aligned.
                    const MetricTheory* mt = theory_of(opt, m.module, m.name);
                    cells.push_back(W::number(theory_value(mt, point)));
                    cells.push_back(W::text(theory_method(mt, point)));
                }
            }
            w.row(cells);
        }
        return;
    }
    for (const char* c : {"replication", "seed"}) columns.push_back(c);
    for (const WideColumn& m : metrics) columns.push_back(m.label);
    W w(out, opt.format, columns);
    // Per run, its value of each column (the last one written of a name).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::map<std::pair<std::string, std::string>, size_t> column_of;
    for (size_t c = 0; c < metrics.size(); ++c) column_of.try_emplace({metrics[c].module, metrics[c].name}, c);
    // The scalars are one flat list over all runs, so a single pass sorts them into one slot per
    // run and column before any row is written.
    std::map<int64_t, std::vector<double>> values;
    for (const StoredScalar& s : t.scalars) {
        auto c = column_of.find({s.module, s.name});
        if (c == column_of.end()) continue;
        auto [row, fresh] = values.try_emplace(s.run_id);
        // NaN marks the metrics a run did not write, which become empty CSV fields or JSON nulls.
        if (fresh) row->second.assign(metrics.size(), nan);
        row->second[c->second] = s.value;
    }
    for (size_t i = 0; i < t.runs.size(); ++i) {
        const StoredRun& r = t.runs[i];
        if (!r.complete) continue;
        // point_of_run is indexed like t.runs, by position and not by run id.
        size_t point = t.point_of_run[i];
        bool ok = true;
        for (const ParamFilter& f : opt.where) ok = ok && f.matches(t.points[point]);
        if (!ok) continue;
        std::vector<W::Cell> cells{W::integer(r.run_number), W::text(r.label())};
        for (const std::string& p : t.param_names) cells.push_back(W::param(t.param(point, p)));
        cells.push_back(W::integer(r.replication));
        cells.push_back(W::unsigned_integer(r.seed));
        const auto v = values.find(r.run_id);
        // A completed run with none of the wanted metrics still gets its row, with NaN in each
        // metric column.
        for (size_t c = 0; c < metrics.size(); ++c) cells.push_back(W::number(v == values.end() ? nan : v->second[c]));
        w.row(cells);
    }
}

}  // namespace

void check_vector_patterns(const CampaignTable& t, const std::string& db, const std::vector<std::string>& patterns) {
    // Without patterns the database is not even opened.
    if (patterns.empty()) return;
    std::vector<bool> found(patterns.size(), false);
    std::vector<std::string> names, qualified;
    // The table has the runs: only their vectors are read.
    const ResultsDb stored(db, ResultsDb::Access::ReadOnly);
    for (const StoredRun& r : t.runs) {
        if (!r.complete) continue;
        for (const VectorRecord& v : stored.read_vectors(r.run_id)) {
            for (size_t i = 0; i < patterns.size(); ++i)
                found[i] = found[i] || metric_matches(patterns[i], v.module, v.name);
            names.push_back(v.name);
            qualified.push_back(v.module + ":" + v.name);
        }
        // Stops reading once each pattern has matched. The name lists are incomplete then, but
        // only the error messages below use them.
        if (std::all_of(found.begin(), found.end(), [](bool f) { return f; })) return;
    }
    for (std::vector<std::string>* list : {&names, &qualified}) {
        // unique removes adjacent duplicates only, so the sort has to come first.
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (found[i]) continue;
        const std::string& p = patterns[i];
        if (names.empty()) throw CampaignError(fmt::format("--vector \"{}\": no completed run has a vector", p));
        // A pattern with a colon is compared with MODULE:NAME texts and one without with bare
        // names, so a suggestion has the form the user typed. The first unmatched pattern throws,
        // and later ones are not reported.
        const std::vector<std::string>& known = p.find(':') == std::string::npos ? names : qualified;
        const std::string near = nearest_names(p, known);
        throw CampaignError(
            fmt::format("--vector \"{}\": no completed run has a vector of that name{}", p,
                        near.empty() ? " (vectors: " + quoted_names(known) + ")" : "; did you mean " + near + "?"));
    }
}

void export_table(std::ostream& out, const CampaignTable& t, const ExportOptions& opt) {
    if (opt.wide) return export_wide(out, t, opt);
    if (!opt.vectors_db.empty()) {
        using W = TableWriter;
        std::vector<std::string> columns{"run"};
        for (const std::string& p : t.param_names) columns.push_back(p);
        for (const char* c : {"replication", "seed", "module", "vector", "time", "value"}) columns.push_back(c);
        W w(out, opt.format, columns);
        // The table supplies runs and parameters, while the samples come from this database, read
        // one run at a time.
        const ResultsDb stored(opt.vectors_db, ResultsDb::Access::ReadOnly);
        for (size_t i = 0; i < t.runs.size(); ++i) {
            const StoredRun& r = t.runs[i];
            const size_t point = t.point_of_run[i];
            bool ok = r.complete;
            for (const ParamFilter& f : opt.where) ok = ok && f.matches(t.points[point]);
            if (!ok) continue;
            for (const VectorRecord& v : stored.read_vectors(r.run_id)) {
                // Both filters apply: a series has to pass the metric filter as well as the vector
                // filter.
                if (!metric_wanted(opt.metrics, v.module, v.name) || !metric_wanted(opt.vectors, v.module, v.name))
                    continue;
                // Stops at the shorter of the two lists, so each row has both a time and a value.
                for (size_t k = 0; k < v.times.size() && k < v.values.size(); ++k) {
                    std::vector<W::Cell> cells{W::integer(r.run_number)};
                    for (const std::string& p : t.param_names) cells.push_back(W::param(t.param(point, p)));
                    for (W::Cell c : {W::integer(r.replication), W::unsigned_integer(r.seed), W::text(v.module),
                                      W::text(v.name), W::number(v.times[k]), W::number(v.values[k])})
                        cells.push_back(std::move(c));
                    w.row(cells);
                }
            }
        }
        return;
    }
    if (opt.provenance) {
        TableWriter w(out, opt.format, {"run", "name", "value"});
        // Covers each run in the table, finished or not, and applies neither the metric nor the
        // where filters. Values are written as text, so JSON has strings even for numbers.
        for (const StoredRun& r : t.runs)
            for (const auto& [name, value] : provenance_of(r))
                w.row({TableWriter::integer(r.run_number), TableWriter::text(name), TableWriter::text(value)});
        return;
    }
    using W = TableWriter;
    std::vector<std::string> columns;
    if (!opt.points) columns.push_back("run");
    for (const std::string& p : t.param_names) columns.push_back(p);
    if (opt.points) {
        for (const char* c : {"module", "metric", "n", "mean", "stddev", "ci_lo", "ci_hi"}) columns.push_back(c);
        if (opt.interval)
            for (const char* c : {"halfwidth", "interval", "interval note"}) columns.push_back(c);
        if (opt.theory)
            for (const char* c : {"theory", "theory method"}) columns.push_back(c);
        W w(out, opt.format, columns);
        for (const PointMetric& pm : point_metrics(t, opt.metrics, opt.where, opt.level)) {
            std::vector<W::Cell> cells;
            for (const std::string& p : t.param_names) cells.push_back(W::param(t.param(pm.point, p)));
            const analysis::Summary& s = pm.summary;
            for (W::Cell c : {W::text(pm.module), W::text(pm.name), W::integer(s.n), W::number(s.mean),
                              W::number(s.stddev), W::number(s.ci_lo), W::number(s.ci_hi)})
                cells.push_back(std::move(c));
            if (opt.interval) {
                cells.push_back(W::number(s.halfwidth));
                cells.push_back(W::text(pm.method));
                cells.push_back(W::text(pm.note));
            }
            if (opt.theory) {
                // Null for metrics outside the derived module; their rows get NaN and an empty
                // method, since the long table has these columns on every row.
                const MetricTheory* mt = theory_of(opt, pm.module, pm.name);
                cells.push_back(W::number(theory_value(mt, pm.point)));
                cells.push_back(W::text(theory_method(mt, pm.point)));
            }
            w.row(cells);
        }
        return;
    }
    for (const char* c : {"replication", "seed", "module", "metric", "value"}) columns.push_back(c);
    W w(out, opt.format, columns);
    // Maps a run id to its position in t.runs, which also indexes point_of_run.
    std::map<int64_t, size_t> run_index;
    for (size_t i = 0; i < t.runs.size(); ++i) run_index[t.runs[i].run_id] = i;
    // Rows follow the order of the scalars, not of the runs. A name written twice in a run gives
    // two rows here, while the wide table keeps the last value.
    for (const StoredScalar& s : t.scalars) {
        auto it = run_index.find(s.run_id);
        if (it == run_index.end() || !metric_wanted(opt.metrics, s.module, s.name)) continue;
        const StoredRun& r = t.runs[it->second];
        size_t point = t.point_of_run[it->second];
        bool ok = true;
        for (const ParamFilter& f : opt.where) ok = ok && f.matches(t.points[point]);
        if (!ok) continue;
        std::vector<W::Cell> cells{W::integer(r.run_number)};
        for (const std::string& p : t.param_names) cells.push_back(W::param(t.param(point, p)));
        for (W::Cell c : {W::integer(r.replication), W::unsigned_integer(r.seed), W::text(s.module), W::text(s.name),
                          W::number(s.value)})
            cells.push_back(std::move(c));
        w.row(cells);
    }
}

}  // namespace cellsim::campaign
