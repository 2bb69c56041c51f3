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
#include "campaign/warning_summary.h"
#include "analysis/window_check.h"
#include "campaign/window_summary.h"
#include "cellsim/results_db.h"
#include "report/chart_specs.h"
#include "report/html_page.h"
#include "report/report_inputs.h"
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

// Spaces do not matter in a metric's expression.
std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// The theory of each parameter point, with the admission region computed
// once per test.
struct PointTheory {
    std::vector<std::optional<ScenarioTheory>> of_point;
    std::vector<double> blocking;            // new-call blocking per point, NaN where not determined
    std::string method;                      // of the first determined point
    std::string why_not;                     // of the first point that is not
    std::set<std::string> blocking_metrics;  // derived metrics that are the new-call blocking probability
    std::vector<double> handover_drop;       // refused handovers over attempts, per point (fixed point only)
    std::set<std::string> handover_metrics;  // derived metrics that are that probability
};

PointTheory point_theory(const CampaignTable& t, const std::vector<RunRow>& rows, const ReportOptions& options) {
    PointTheory pt;
    pt.of_point.resize(t.points.size());
    pt.blocking.assign(t.points.size(), NAN);
    pt.handover_drop.assign(t.points.size(), NAN);
    std::map<int64_t, const RunRow*> row_of;
    for (const RunRow& r : rows) row_of[r.run_id] = &r;
    std::map<std::string, std::vector<int>> regions;
    for (size_t p = 0; p < t.points.size(); ++p) {
        // The first run of the point tells its scenario.
        size_t run = 0;
        while (run < t.runs.size() && t.point_of_run[run] != p) ++run;
        if (run == t.runs.size()) continue;
        const campaign::StoredRun& r = t.runs[run];
        std::vector<std::string> assignments;
        for (size_t at = 0; at < r.overrides.size();) {  // one assignment per line
            size_t end = r.overrides.find('\n', at);
            if (end == std::string::npos) end = r.overrides.size();
            if (end > at) assignments.push_back(r.overrides.substr(at, end - at));
            at = end + 1;
        }
        if (r.replication < 0) assignments = command_overrides(r.command);
        for (const campaign::ParamValue& v : r.params) assignments.push_back(v.path + "=" + v.value);
        std::string why;
        const std::optional<Scenario> sc = rebuilt_scenario(row_of.at(r.run_id)->record.scenario, assignments, why);
        if (!sc) {
            if (pt.why_not.empty()) pt.why_not = why;
            continue;
        }
        ScenarioTheory th = scenario_theory(*sc);
        if (!th.determined) {
            if (pt.why_not.empty()) pt.why_not = th.why_not;
            continue;
        }
        const std::string want = squeezed(
            fmt::format("{{{0}:newcall_drop}}/{{{0}:Input Stream 0.Packets Received (packets)}}", th.queue_module));
        // Or the windowed probability { events, trials } of the same counts.
        const std::string events = squeezed(fmt::format("{{{0}:newcall_drop (window)}}", th.queue_module));
        const std::string trials = squeezed(
            fmt::format("{{{0}:Input Stream 0.Packets Received (packets) (window)}}", th.queue_module));
        // Handovers refused over attempts ("handover_total" counts an attempt
        // once and an admitted one again).
        const std::string handover_events = squeezed(fmt::format("{{{0}:handover_drop (window)}}", th.queue_module));
        const std::string handover_trials = squeezed(
            fmt::format("({{{0}:handover_total (window)}} + {{{0}:handover_drop (window)}}) / 2", th.queue_module));
        std::map<std::string, int> windowed, handover;
        for (const DerivedMetric& m : sc->metrics) {
            if (squeezed(m.expression) == want) pt.blocking_metrics.insert(m.name);
            const std::string of = campaign::probability_of(m.name);
            if (of.empty()) continue;
            const bool is_events = m.name.ends_with(" (events)");
            if (squeezed(m.expression) == (is_events ? events : trials)) windowed[of] |= is_events ? 1 : 2;
            if (squeezed(m.expression) == (is_events ? handover_events : handover_trials))
                handover[of] |= is_events ? 1 : 2;
        }
        for (const auto& [name, parts] : windowed)
            if (parts == 3) pt.blocking_metrics.insert(name);
        if (th.handovers)
            for (const auto& [name, parts] : handover)
                if (parts == 3) pt.handover_metrics.insert(name);
        auto region = regions.find(th.test);
        if (region == regions.end()) {
            const theory::AdmitFunction admit = theory::open_admission_test(*theory::find_admission_test(th.test), {},
                                                                            options.plugin_dir);
            region = regions.emplace(th.test, theory::region_limits(admit)).first;
        }
        pt.blocking[p] = theory_blocking(th, region->second);
        if (th.handovers) pt.handover_drop[p] = theory_handover_drop(th, region->second);
        if (pt.method.empty()) pt.method = th.method();
        pt.of_point[p] = th;
    }
    return pt;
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

std::string run_attr(const RunRow& row, const std::string& name) {
    for (const auto& [k, v] : row.record.attrs)
        if (k == name) return v;
    return "";
}

std::string point_label(const campaign::ParamPoint& point, size_t from) {
    std::string s;
    for (size_t i = from; i < point.size(); ++i) s += (s.empty() ? "" : ", ") + point[i].path + "=" + point[i].value;
    return s;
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
        item("varied: " + name, joined);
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
    for (const std::string& w : campaign::campaign_window_warnings(t))
        page.add_html("<p class=\"warn\">warning: " + html_escape(w) + "</p>");
    // The messages and warnings the runs reported (stored with each run).
    for (const std::string& line : campaign::warning_summary(t.warnings))
        page.add_html("<p class=\"warn\">" + html_escape(line) + "</p>");

    const PointTheory theory = options.theory ? point_theory(t, rows, options) : PointTheory{};
    if (options.theory) {
        if (!theory.method.empty()) {
            page.paragraph("Theory: the dashed line is the new-call blocking probability from the " + theory.method +
                           ", for the offered load of each point.");
            // Cells start empty and fill over a few mean call durations.
            double longest_call = 0;
            for (const auto& th : theory.of_point)
                if (th) longest_call = std::max(longest_call, th->times.call_mean);
            const double duration = rows.empty() ? 0 : std::atof(run_attr(rows.front(), "duration").c_str());
            if (duration > 0 && duration < 20 * longest_call)
                page.add_html("<p class=\"warn\">" +
                              html_escape(fmt::format(
                                  "The runs last {:g} s and start with empty cells, which fill over a few mean call "
                                  "durations (up to {:g} s here): the simulated blocking includes that transient and "
                                  "lies below the steady-state theory. Longer runs, or a warm-up period left out of "
                                  "the statistics, bring the two together.",
                                  duration, longest_call)) +
                              "</p>");
        } else if (!theory.why_not.empty()) page.paragraph("No theory curve: " + theory.why_not + ".");
    }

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
            chart.theory_label = theory.method.rfind("handover", 0) == 0 ? "theory (fixed point)"
                                                                         : "theory (product form)";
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
    return page.html(vega_script());
}

}  // namespace cellsim::report
