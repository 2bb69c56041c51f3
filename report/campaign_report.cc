#include "report/campaign_report.h"

#include "common/count_text.h"
#include "analysis/derived_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <fmt/core.h>

#include "campaign/campaign_table.h"
#include "campaign/dimension_record.h"
#include "campaign/earlier_names.h"
#include "campaign/warning_summary.h"
#include "analysis/window_check.h"
#include "campaign/window_summary.h"
#include "cellsim/results_db.h"
#include "report/chart_specs.h"
#include "report/dimension_section.h"
#include "report/html_page.h"
#include "report/report_inputs.h"
#include "report/point_theory.h"
#include "report/scenario_theory.h"
#include "report/series_section.h"
#include "report/shown_path.h"
#include "report/vega_bundle.h"
#include "theory/admission_region.h"

namespace cellsim::report {

namespace {

using campaign::CampaignTable;
using campaign::PointMetric;

bool is_number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace

std::string file_name(const std::string& title) {
    std::string out;
    for (char c : title) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (keep) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.empty() ? "chart" : out;
}

namespace {

std::string point_label(const campaign::ParamPoint& point, size_t from) {
    std::string s;
    for (size_t i = from; i < point.size(); ++i) s += (s.empty() ? "" : ", ") + point[i].path + "=" + point[i].value;
    return s;
}

// The share of the offered load that runs starting with empty cells have
// not reached yet, averaged over [from, to]: the calls in progress at t are
// the offered load times the probability that a call in steady state began
// less than t ago (1 - e^(-t/x) for exponential durations of mean x,
// t / d up to d for a constant d).
double load_deficit(const ScenarioTheory& th, double from, double to) {
    if (!(to > from)) return NAN;
    if (th.call.kind == theory::DrawnTime::Kind::constant) {
        const double d = th.times.call_mean;
        if (from >= d) return 0;
        const double hi = std::min(to, d);
        return ((hi - from) - (hi * hi - from * from) / (2 * d)) / (to - from);
    }
    const double x = th.call.value;
    return x * (std::exp(-from / x) - std::exp(-to / x)) / (to - from);
}

// Where the start-up transient left in a blocking metric's counts lowers
// its expected value below the steady-state theory by more than this share:
// the theory at the load the cells carry on average over the counted span
// against the theory at the offered load.
constexpr double transient_shortfall_limit = 0.02;

std::vector<std::string> transient_warnings(const CampaignTable& t, const PointTheory& pt) {
    struct Worst {
        double shortfall = 0, deficit = 0, from = 0, to = 0, call = 0;
        size_t point = 0;
    };
    Worst windowed, whole;
    for (size_t p = 0; p < pt.of_point.size(); ++p) {
        if (!pt.of_point[p] || !(pt.blocking[p] > 0)) continue;
        const ScenarioTheory& th = *pt.of_point[p];
        auto judge = [&](Worst& w, double from) {
            const double deficit = load_deficit(th, from, pt.duration[p]);
            if (!(deficit > 0)) return;
            ScenarioTheory lighter = th;
            lighter.loads = {th.loads.other * (1 - deficit), th.loads.class0 * (1 - deficit)};
            const double shortfall = 1 - theory_blocking(lighter, pt.regions.at(th.test)) / pt.blocking[p];
            if (shortfall > w.shortfall) w = {shortfall, deficit, from, pt.duration[p], th.times.call_mean, p};
        };
        judge(whole, 0);
        if (!std::isnan(pt.warmup[p])) judge(windowed, pt.warmup[p]);
    }
    std::string plain_names, windowed_names;
    for (const std::string& n : pt.blocking_metrics) {
        std::string& names = pt.windowed_blocking.count(n) ? windowed_names : plain_names;
        names += fmt::format("{}\"{}\"", names.empty() ? "" : ", ", n);
    }
    std::vector<std::string> out;
    auto say = [&](const Worst& w, const std::string& names, const std::string& span, const std::string& remedy) {
        if (names.empty() || w.shortfall <= transient_shortfall_limit) return;
        out.push_back(fmt::format(
            "The runs start with empty cells, which fill over a few mean call durations ({:g} s at {}): {} {}, the "
            "cells carry {:.2g} % less than the offered load on average, which puts the expected value about "
            "{:.3g} % below the steady-state theory. {}",
            w.call, point_label(t.points[w.point], 0), names, span, 100 * w.deficit, 100 * w.shortfall, remedy));
    };
    say(windowed, windowed_names, fmt::format("counted from the {:g} s warm-up to {:g} s", windowed.from, windowed.to),
        "A longer warm-up brings the two together.");
    say(whole, plain_names,
        fmt::format("counted over the whole run (0 to {:g} s; whole-run counts, which the warm-up "
                    "does not cut)",
                    whole.to),
        "Longer runs, or the windowed counts (\"(window)\") from a warm-up, bring the two together.");
    return out;
}

void summary(HtmlPage& page, const std::string& db_path, const CampaignTable& t, const std::vector<RunRow>& rows) {
    size_t completed = 0;
    for (const auto& r : t.runs) completed += r.complete;
    std::map<std::string, std::string> attrs;
    if (!rows.empty())
        for (const auto& [k, v] : rows.front().record.attrs) attrs.emplace(k, v);
    std::string dl = "<dl class=\"summary\">";
    auto item = [&](const std::string& k, const std::string& v) {
        dl += "<dt>" + html_escape(k) + "</dt><dd>" + html_escape(v) + "</dd>";
    };
    item("results", db_path);
    if (!rows.empty()) item("scenario", shown_path(rows.front().record.scenario));
    item("runs", fmt::format("{} ({} completed, {} failed) at {}", t.runs.size(), completed, t.runs.size() - completed,
                             counted(t.points.size(), "parameter point")));
    int64_t reps = 0;
    for (const auto& r : t.runs) reps = std::max(reps, r.replication + 1);
    if (reps > 0) item("replications", fmt::format("{} per point", reps));
    for (const std::string& name : t.param_names) {
        std::vector<std::string> values;
        for (size_t p = 0; p < t.points.size(); ++p) {
            const std::string v = t.param(p, name);
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        }
        std::string joined;
        for (const auto& v : values) joined += (joined.empty() ? "" : ", ") + v;
        const bool scenario_entry = std::find(t.scenario_keys.begin(), t.scenario_keys.end(), name) !=
                                    t.scenario_keys.end();
        item((scenario_entry ? "scenario entry: " : "varied: ") + name, joined);
    }
    if (attrs.count(campaign::attr_base_seed)) item(campaign::attr_base_seed, attrs[campaign::attr_base_seed]);
    // Provenance: one value when every run agrees, else how many differ.
    std::vector<std::string> keys;
    std::map<std::string, std::set<std::string>> values;
    for (const RunRow& row : rows)
        for (const auto& [k, v] : row.record.attrs)
            if (is_provenance(k) && k != "scenario hash") {  // the points differ in it by design
                if (!values.count(k)) keys.push_back(k);
                values[k].insert(v);
            }
    std::vector<std::string> differing;
    page.add_html(dl + "</dl>");
    dl = "<details><summary>Provenance</summary><dl class=\"summary\">";
    for (const std::string& k : keys) {
        if (values[k].size() == 1) item(k, *values[k].begin());
        else {
            item(k, fmt::format("{} different values", values[k].size()));
            differing.push_back(k);
        }
    }
    page.add_html(dl + "</dl></details>");
    if (std::string note = campaign::scenario_split_note(t); !note.empty())
        page.add_html("<p class=\"warn\">" + html_escape("Note: " + note) + ".</p>");
    for (const std::string& k : differing)
        page.add_html("<p class=\"warn\">warning: the runs differ in their " + html_escape(k) +
                      ": they did not all run the same program on the same scenario.</p>");
    std::vector<std::vector<std::string>> failed;
    for (size_t i = 0; i < t.runs.size(); ++i)
        if (!t.runs[i].complete)
            failed.push_back({std::to_string(t.runs[i].run_number), t.runs[i].status,
                              point_label(t.points[t.point_of_run[i]], 0), t.runs[i].command});
    if (!failed.empty()) {
        page.heading("Failed runs", 3);
        page.add_html(html_table({"run", "status", "point", "command that reproduces it"}, failed, 99));
    }
}

}  // namespace

std::string campaign_report(const std::string& db_path, const ReportOptions& options) {
    const CampaignTable t = campaign::load_campaign_table(db_path);
    const std::vector<RunRow> rows = ResultsDb(db_path, ResultsDb::Access::ReadOnly).list_runs();
    std::set<std::pair<std::string, std::string>> kernel;
    for (const auto& s : t.scalars)
        if (s.kernel) kernel.insert({s.module, s.name});
    std::vector<PointMetric> metrics = campaign::point_metrics(t);
    // A probability's companion counts ("M (events)", "M (trials)") are no charts of their own.
    std::erase_if(metrics, [](const PointMetric& pm) {
        return pm.module == analysis::derived_module && !campaign::probability_of(pm.name).empty();
    });

    const std::string scenario_name = rows.empty() ? db_path : rows.front().record.scenario;
    HtmlPage page("cellsim report: " + db_path);
    page.add_html("<h1>" + html_escape(scenario_name.substr(scenario_name.find_last_of('/') + 1)) + "</h1>");
    page.add_html("<div class=\"sub\">campaign report, " + html_escape(db_path) + "</div>");
    page.heading("Summary");
    summary(page, db_path, t, rows);

    // The runs' statistics windows and the warnings they call for.
    std::map<int64_t, std::vector<ScalarRow>> run_scalars;
    for (const auto& sc : t.scalars)
        if (sc.module == analysis::window_module)
            run_scalars[sc.run_id].push_back({sc.module, sc.name, sc.value, sc.derived, sc.kernel});
    std::map<int64_t, Window> windows;
    for (const auto& [run_id, list] : run_scalars) windows[run_id] = window_of(list);
    if (const std::string note = campaign::earlier_window_note(t.runs); !note.empty())
        page.add_html("<p class=\"warn\">note: " + html_escape(note) + "</p>");
    for (const std::string& w : campaign::campaign_window_warnings(t))
        page.add_html("<p class=\"warn\">warning: " + html_escape(w) + "</p>");
    for (const std::string& n : campaign::campaign_window_notes(t)) page.paragraph("Note: " + n + ".");
    // The messages and warnings the runs reported (stored with each run).
    for (const std::string& line : campaign::warning_summary(t.warnings))
        page.add_html("<p class=\"warn\">" + html_escape(line) + "</p>");

    const PointTheory theory = options.theory ? point_theory(t, rows, options.plugin_dir) : PointTheory{};
    if (options.theory) {
        if (!theory.method.empty()) {
            page.paragraph("Theory: the dashed line is the new-call blocking probability from the " + theory.method +
                           ", for the offered load of each point.");
            for (const std::string& w : transient_warnings(t, theory))
                page.add_html("<p class=\"warn\">" + html_escape(w) + "</p>");
        } else if (!theory.why_not.empty()) page.paragraph("No theory curve: " + theory.why_not + ".");
    }

    // A dimensioning's root over the runs that found it.
    dimension_section(page, t, metrics, campaign::read_dimension(db_path));

    // x: the first varied parameter; one line per value of the others.
    const std::string x_name = t.param_names.empty() ? "" : t.param_names.front();
    bool x_numeric = !x_name.empty();
    for (size_t p = 0; p < t.points.size(); ++p) {
        double v;
        x_numeric = x_numeric && is_number(t.param(p, x_name), v);
    }
    const std::string series_title = [&] {
        std::string s;
        for (size_t i = 1; i < t.param_names.size(); ++i) s += (s.empty() ? "" : ", ") + t.param_names[i];
        return s;
    }();

    // Derived metrics first (the figures a scenario asks for), then the
    // models' scalars; the kernel's own are in the run reports.
    std::vector<const PointMetric*> order;
    for (int pass = 0; pass < 2; ++pass)
        for (const PointMetric& m : metrics) {
            if (kernel.count({m.module, m.name})) continue;
            const bool derived = m.module == "metrics";
            if ((pass == 0) == derived) order.push_back(&m);
        }
    // Group the per-point rows by metric.
    page.heading(x_name.empty() ? "Metrics" : "Metrics against " + x_name);
    for (size_t i = 0; i < order.size();) {
        const std::string module = order[i]->module, name = order[i]->name;
        MetricChart chart;
        chart.title = module == "metrics" ? name : name + " (" + module + ")";
        chart.x_title = x_name;
        chart.y_title = name;
        chart.series_title = series_title;
        chart.x_numeric = x_numeric;
        const bool handover_theory = module == "metrics" && theory.handover_metrics.count(name);
        const bool with_theory = handover_theory || (module == "metrics" && theory.blocking_metrics.count(name));
        const std::vector<double>& curve = handover_theory ? theory.handover_drop : theory.blocking;
        std::vector<std::vector<std::string>> table;
        for (; i < order.size() && order[i]->module == module && order[i]->name == name; ++i) {
            const PointMetric& m = *order[i];
            const campaign::ParamPoint& point = t.points[m.point];
            MetricPoint mp;
            mp.x_text = x_name.empty() ? "all runs" : t.param(m.point, x_name);
            if (x_numeric) is_number(mp.x_text, mp.x);
            mp.series = point_label(point, 1);
            mp.mean = m.summary.mean;
            mp.lo = m.summary.ci_lo;
            mp.hi = m.summary.ci_hi;
            chart.points.push_back(mp);
            std::vector<std::string> row = {mp.x_text};
            if (!series_title.empty()) row.push_back(mp.series);
            for (double v : {(double)m.summary.n, m.summary.mean, m.summary.ci_lo, m.summary.ci_hi})
                row.push_back(number_text(v));
            if (with_theory) {
                row.push_back(number_text(curve[m.point]));
                chart.theory.push_back({mp.x, mp.x_text, mp.series, curve[m.point]});
            }
            table.push_back(row);
        }
        std::stable_sort(chart.points.begin(), chart.points.end(), [&](const MetricPoint& a, const MetricPoint& b) {
            if (a.series != b.series) return a.series < b.series;
            return x_numeric && a.x < b.x;
        });
        std::stable_sort(chart.theory.begin(), chart.theory.end(), [&](const TheoryPoint& a, const TheoryPoint& b) {
            if (a.series != b.series) return a.series < b.series;
            return x_numeric && a.x < b.x;
        });
        if (with_theory)
            chart.theory_label = !theory.exact         ? "theory (fixed point, approximate)"
                                 : !theory.approximate ? "theory (product form, exact)"
                                                       : "theory";
        std::vector<std::string> header = {x_name.empty() ? "point" : x_name};
        if (!series_title.empty()) header.push_back(series_title);
        for (const char* h : {"n", "mean", "95% CI low", "95% CI high"}) header.push_back(h);
        if (with_theory) header.push_back("theory");
        const std::string caption =
            with_theory ? "Points: mean over the replications, bars: 95% Student-t confidence interval; dashed: " +
                              theory.method + "."
                        : "Points: mean over the replications, bars: 95% Student-t confidence interval.";
        const std::string numbers = html_table(header, table, series_title.empty() ? 1 : 2);
        const bool anything = std::any_of(chart.points.begin(), chart.points.end(),
                                          [](const MetricPoint& p) { return std::isfinite(p.mean); });
        if (anything) {
            page.chart_with_table(page.chart(file_name(chart.title), metric_chart_spec(chart), caption), numbers);
        } else {  // nothing to draw: say so rather than show empty axes
            page.heading(chart.title, 3);
            page.add_html(
                "<p class=\"note\">No finite value at any point (a ratio with a zero denominator in "
                "every run).</p>" +
                numbers);
        }
    }
    // The occupancy series of the runs that recorded them, per point.
    ResultsDb db(db_path, ResultsDb::Access::ReadOnly);
    std::vector<PointSeries> series(t.points.size());
    bool any_series = false;
    for (size_t i = 0; i < t.runs.size(); ++i) {
        if (!t.runs[i].complete) continue;
        PointSeries& ps = series[t.point_of_run[i]];
        ps.label = x_name.empty() ? "all runs" : point_label(t.points[t.point_of_run[i]], 0);
        ps.runs.push_back(db.read_vectors(t.runs[i].run_id));
        any_series = any_series || !ps.runs.back().empty();
        const auto w = windows.find(t.runs[i].run_id);
        if (w != windows.end()) ps.windows.push_back(w->second);
    }
    if (any_series) campaign_series_section(page, series, "point");
    if (options.charts) *options.charts = page.charts();
    return page.html(vega_script());
}

}  // namespace cellsim::report
