#include "report/campaign_report.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/core.h>

#include "analysis/derived_metrics.h"
#include "campaign/campaign_table.h"
#include "campaign/dimension_record.h"
#include "campaign/earlier_names.h"
#include "campaign/warning_summary.h"
#include "campaign/window_summary.h"
#include "analysis/window_check.h"
#include "cellsim/results_db.h"
#include "report/campaign_axes.h"
#include "report/campaign_summary.h"
#include "report/dimension_section.h"
#include "report/html_page.h"
#include "report/metric_section.h"
#include "report/point_theory.h"
#include "report/report_inputs.h"
#include "report/scalar_kinds.h"
#include "report/series_section.h"
#include "report/theory_section.h"
#include "report/vega_bundle.h"

namespace cellsim::report {

// Turns each run of other characters into one '-', with none at either end: "Loss (link 1)"
// becomes "Loss-link-1". A title with nothing to keep becomes "chart", so the name is never empty.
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

std::string campaign_report(const std::string& db_path, const ReportOptions& options) {
    const campaign::CampaignTable t = campaign::load_campaign_table(db_path);
    std::set<std::pair<std::string, std::string>> kernel;
    for (const auto& s : t.scalars)
        if (s.kernel && !is_counter_window(s.name)) kernel.insert({s.module, s.name});
    auto metrics_at = [&](double level) {
        std::vector<campaign::PointMetric> m = campaign::point_metrics(t, {}, {}, level);
        // A probability's companion counts ("M (events)", "M (trials)") are no charts of their own.
        std::erase_if(m, [](const campaign::PointMetric& pm) {
            return pm.module == analysis::derived_module && !campaign::probability_of(pm.name).empty();
        });
        return m;
    };
    const std::vector<campaign::PointMetric> metrics = metrics_at(options.level);
    // The choices are checked before the theory's seconds are spent.
    const MetricChoices choices{options.metrics, options.log_y, options.level};
    check_metric_choices(metrics, choices, kernel);
    {
        std::vector<ParamAxis> named(t.param_names.size());  // the names are all a choice is checked by
        for (size_t i = 0; i < named.size(); ++i) named[i].name = t.param_names[i];
        choose_axes(named, options.x, options.group);
    }

    // The scenario of the run stored first.
    const auto first = std::min_element(t.runs.begin(), t.runs.end(),
                                        [](const auto& a, const auto& b) { return a.run_id < b.run_id; });
    const std::string scenario_name = first == t.runs.end() ? db_path : first->scenario.str();
    HtmlPage page("cellsim report: " + db_path);
    page.add_html("<h1>" + html_escape(scenario_name.substr(scenario_name.find_last_of('/') + 1)) + "</h1>");
    page.add_html("<div class=\"sub\">campaign report, " + html_escape(db_path) + "</div>");
    page.heading("Summary");
    campaign_summary(page, db_path, t);

    // The runs' statistics windows and the warnings they call for.
    // A run's window scalars are read as its scalars come (they are
    // grouped by run), not copied for every run first.
    std::map<int64_t, Window> windows;
    std::vector<ScalarRow> run_window;
    for (size_t i = 0; i < t.scalars.size(); ++i) {
        const campaign::StoredScalar& sc = t.scalars[i];
        if (sc.module == analysis::window_module)
            run_window.push_back({sc.module, sc.name, sc.value, sc.derived, sc.kernel});
        const bool last_of_run = i + 1 == t.scalars.size() || t.scalars[i + 1].run_id != sc.run_id;
        if (last_of_run && !run_window.empty()) {
            windows[sc.run_id] = window_of(run_window);
            run_window.clear();
        }
    }
    if (const std::string note = campaign::earlier_window_note(t.runs); !note.empty())
        page.add_html("<p class=\"warn\">note: " + html_escape(note) + "</p>");
    for (const std::string& w : campaign::campaign_window_warnings(t))
        page.add_html("<p class=\"warn\">warning: " + html_escape(w) + "</p>");
    for (const std::string& n : campaign::campaign_window_notes(t)) page.paragraph("Note: " + n + ".");
    // The messages and warnings the runs reported (stored with each run).
    for (const std::string& line : campaign::warning_summary(t.warnings))
        page.add_html("<p class=\"warn\">" + html_escape(line) + "</p>");

    const PointTheory theory = options.theory ? point_theory(t, options.plugin_dir) : PointTheory{};
    if (options.theory) theory_section(page, t, theory);

    // A dimensioning's root over the runs that found it; its section states 95 % intervals.
    const std::vector<campaign::DimensionRecord> dimension = campaign::read_dimension(db_path);
    if (options.level == 0.95) dimension_section(page, t, metrics, dimension);
    else dimension_section(page, t, metrics_at(0.95), dimension);

    // Without the theory, its inputs still give the parameters' units.
    const std::vector<ParamAxis> axes = parameter_axes(
        t, options.theory ? theory.of_point : point_scenario_theories(t, nullptr, nullptr));
    const AxisChoice axis = choose_axes(axes, options.x, options.group);
    metric_section(page, t, metrics, theory, axes, axis, choices, kernel);

    // The occupancy series of the runs that recorded them, per point.
    ResultsDb db(db_path, ResultsDb::Access::ReadOnly);
    std::vector<PointSeries> series(t.points.size());
    bool any_series = false;
    for (size_t i = 0; i < t.runs.size(); ++i) {
        if (!t.runs[i].complete) continue;
        PointSeries& ps = series[t.point_of_run[i]];
        ps.label = axes.empty() ? "all runs" : series_label(axes, all_parameters(axes), t, t.point_of_run[i]);
        ps.runs.push_back(db.read_vectors(t.runs[i].run_id));
        any_series = any_series || !ps.runs.back().empty();
        const auto w = windows.find(t.runs[i].run_id);
        if (w != windows.end()) ps.windows.push_back(w->second);
    }
    if (any_series) {
        std::string point_title;  // the parameters the lines' labels give
        for (const ParamAxis& a : axes) point_title += (point_title.empty() ? "" : ", ") + a.title();
        campaign_series_section(page, series, point_title.empty() ? "point" : point_title);
    }
    if (options.charts) *options.charts = page.charts();
    return page.html(vega_script());
}

}  // namespace cellsim::report
