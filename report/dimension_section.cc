/*
 * Writes one record's chart after another and, once the loop is done, a single table with one row
 * per record. A row is stored before anything can skip that record's chart, so a target without
 * drawable points still appears in the table. For a chart, the matching metrics become points
 * along the parameter's axis, the record becomes the marks drawn over them, and both go through
 * metric_chart_spec into the page together with a table of the plotted numbers.
 */
#include "report/dimension_section.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

#include "common/number_text.h"
#include "report/chart_specs.h"
#include "report/report_inputs.h"

namespace cellsim::report {

namespace {

std::string short_number(double v) { return cellsim::number_text(v, 4); }

std::string interval_text(const campaign::DimensionRecord& r) {
    return fmt::format("[{}, {}]", short_number(r.low), short_number(r.high));
}

}  // namespace

void dimension_section(HtmlPage& page, const campaign::CampaignTable& t,
                       const std::vector<campaign::PointMetric>& metrics,
                       const std::vector<campaign::DimensionRecord>& records) {
    if (records.empty()) return;
    // Reading front() relies on the empty check above. The parameter, level, precision and run
    // count in the opening text come from this first record, so the records are taken to share
    // them.
    const std::string& param = records.front().param;
    page.heading("Dimensioning of " + param);
    page.paragraph(fmt::format(
        "The largest {} at which each target holds, with its {:g} % interval (half-width at most {}), from {} "
        "complete runs. Method: {}. It assumes the metric moves one way with {} over the range and counts the "
        "steady state after a warm-up.",
        param, 100 * records.front().level, short_number(records.front().precision), records.front().runs,
        campaign::dimension_method_text, param));
    // When the campaign table lacks the parameter there is no x value to plot against; the charts
    // are skipped and the summary table is still written.
    const bool param_known = std::find(t.param_names.begin(), t.param_names.end(), param) != t.param_names.end();
    std::vector<std::vector<std::string>> table;
    for (const campaign::DimensionRecord& r : records) {
        const bool found = r.status == "found";
        table.push_back({r.target, found ? number_text(r.root) : "met up to the range's end",
                         found ? number_text(r.low) : "", found ? number_text(r.high) : "",
                         std::isfinite(r.theory_root) ? number_text(r.theory_root) : "-",
                         r.theory_method.empty() ? "-" : r.theory_method});
        if (!param_known) continue;
        MetricChart chart;
        chart.title = r.target;
        chart.x_title = param;
        chart.y_title = r.metric;
        chart.x_numeric = true;
        for (const campaign::PointMetric& m : metrics) {
            if (!campaign::metric_matches(r.metric, m.module, m.name)) continue;
            MetricPoint mp;
            mp.x_text = t.param(m.point, param);
            char* end = nullptr;
            mp.x = std::strtod(mp.x_text.c_str(), &end);
            // strtod leaves end at the first character it could not read: "12" ends at the
            // terminator and is kept, "12 ms" stops at the space and is dropped. Empty text also
            // ends at the terminator, hence its own test.
            if (mp.x_text.empty() || *end != '\0') continue;
            mp.mean = m.summary.mean;
            mp.lo = m.summary.ci_lo;
            mp.hi = m.summary.ci_hi;
            chart.points.push_back(mp);
        }
        // Without a single numeric point there is nothing to draw the marks over; the record keeps
        // its table row.
        if (chart.points.empty()) continue;
        // metric_chart_spec expects points ordered by series, then x. The series is left empty
        // here, so x alone decides, and the table under the chart gets the same order.
        std::sort(chart.points.begin(), chart.points.end(),
                  [](const MetricPoint& a, const MetricPoint& b) { return a.x < b.x; });
        DimensionMarks& dm = chart.dimension;
        dm.shown = true;
        dm.target = r.bound;
        dm.target_label = fmt::format("target {} {}", r.at_most ? "<=" : ">=", short_number(r.bound));
        // NaN tells the chart that the target holds over the whole range, so r.root is passed on
        // just for a found root.
        dm.root = found ? r.root : NAN;
        dm.low = r.low;
        dm.high = r.high;
        dm.root_label = fmt::format("root {} {}", short_number(r.root), interval_text(r));
        dm.theory_root = r.theory_root;
        dm.theory_label = fmt::format("theory {}", short_number(r.theory_root));
        std::string caption = fmt::format(
            "Points: mean over the replications at each value the search ran, bars: 95% Student-t confidence "
            "interval; red line: the target {}; ",
            short_number(r.bound));
        // The level is a fraction: 0.9 is written as "90 %". It belongs to the root's interval and
        // is separate from the 95% of the points' bars.
        if (found)
            caption += fmt::format("blue rule: the root {}, shaded: its {:g} % interval {}", short_number(r.root),
                                   100 * r.level, interval_text(r));
        else caption += "the target holds over the whole range searched: no root";
        if (std::isfinite(r.theory_root))
            caption += fmt::format("; dotted: the theory's root {} ({})", short_number(r.theory_root), r.theory_method);
        caption += ".";
        std::vector<std::vector<std::string>> numbers;
        for (const MetricPoint& p : chart.points)
            numbers.push_back({p.x_text, number_text(p.mean), number_text(p.lo), number_text(p.hi)});
        page.chart_with_table(page.chart(file_name("dimension " + r.target), metric_chart_spec(chart), caption),
                              html_table({param, "mean", "95% CI low", "95% CI high"}, numbers));
    }
    page.add_html(html_table({"target", "root", "low", "high", "theory root", "theory"}, table, 1,
                             fmt::format("{} at which each target holds", param)));
}

}  // namespace cellsim::report
