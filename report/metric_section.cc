/*
 * Turns a campaign's metric values into charts with tables beside them. The metrics are filtered
 * and gathered into one group per module and name, and each group is made into a chart
 * specification, a caption and a table. The page then gets the pair side by side, a note with the
 * table where nothing can be drawn, or a table in a closed list at the end. The check of the
 * user's patterns is a separate call: the section itself passes over a pattern that matches
 * nothing, so the check belongs before it.
 */
#include "report/metric_section.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include <fmt/core.h>

#include "analysis/derived_metrics.h"
#include "report/chart_specs.h"
#include "report/report_inputs.h"
#include "report/scalar_kinds.h"

namespace cellsim::report {

namespace {

using campaign::PointMetric;

// The module is added for scalars that are not derived, which keeps equal names of two modules
// apart in titles and in the file names made from them.
std::string title_of(const std::string& module, const std::string& name) {
    return module == analysis::derived_module ? name : name + " (" + module + ")";
}

// Lists the distinct methods in order of first appearance, leaving out empty ones and "none". With
// level "95%", the methods t, none, t give "95% Student-t confidence interval"; t and "batch
// means" give "95% confidence interval (Student t; batch means)".
std::string interval_words(const std::vector<const PointMetric*>& of, const std::string& level) {
    std::vector<std::string> methods;
    for (const PointMetric* m : of)
        if (!m->method.empty() && m->method != "none" &&
            std::find(methods.begin(), methods.end(), m->method) == methods.end())
            methods.push_back(m->method);
    // With no method recorded at all, the wording falls back to Student-t.
    if (methods.empty() || (methods.size() == 1 && methods.front() == "t"))
        return level + " Student-t confidence interval";
    std::string joined;
    // rfind with position 0 tests for a prefix: "t" and anything starting with "t," get "Student "
    // in front, other methods stay as recorded.
    for (const std::string& m : methods)
        joined += (joined.empty() ? "" : "; ") + (m == "t" || m.rfind("t,", 0) == 0 ? "Student " + m : m);
    return level + " confidence interval (" + joined + ")";
}

// One metric ready for the page. `anything` stays false when no point has a mean that can be
// drawn, and the caller then shows the table without the chart.
struct Drawn {
    std::string name, spec, caption, table_html;
    bool anything = false;
};

// `of` must not be empty, and its entries share one module and name, since both are read from the
// first. Nothing is added to the page here, so the caller can still drop the chart and keep the
// table.
Drawn draw(const campaign::CampaignTable& t, const std::vector<const PointMetric*>& of, const PointTheory& theory,
           const std::vector<ParamAxis>& axes, const AxisChoice& axis, const MetricChoices& choices,
           const ScalarKind& kind) {
    const std::string module = of.front()->module, name = of.front()->name;
    // A negative index means there is no x parameter; the points are then all labelled "all runs"
    // and the axis is not numeric.
    const ParamAxis* x = axis.x >= 0 ? &axes[axis.x] : nullptr;
    const std::string level = level_text(choices.level);
    MetricChart chart;
    chart.title = title_of(module, name);
    // Taken before the kind is appended to the title, so the bracketed mark does not get into the
    // file name.
    const std::string file = file_name(chart.title);
    if (!kind.measured()) chart.title += " [" + kind.short_text() + "]";
    chart.x_title = x ? x->title() : "";
    chart.y_title = name;
    for (size_t i : axis.series) chart.series_title += (chart.series_title.empty() ? "" : ", ") + axes[i].short_name;
    chart.x_numeric = x && !x->categorical;
    chart.log_y = choices.log_y;
    chart.level_text = level;
    // The theory's sets hold bare names, so the module is tested too: a model's scalar that
    // happens to share a name gets no theory. A name in both sets takes the handover curve, as in
    // point_theory_value().
    const bool handover_theory = module == analysis::derived_module && theory.handover_metrics.count(name);
    const bool with_theory = handover_theory ||
                             (module == analysis::derived_module && theory.blocking_metrics.count(name));
    const std::vector<double>& curve = handover_theory ? theory.handover_drop : theory.blocking;
    const bool several = !axis.series.empty();
    std::vector<std::pair<size_t, std::vector<std::string>>> table;  // point, row
    for (const PointMetric* pm : of) {
        const PointMetric& m = *pm;
        MetricPoint mp;
        // The text is kept beside the number because a categorical axis has only the text; mp.x is
        // then left unset by this loop.
        mp.x_text = x ? x->value_text(t.param(m.point, x->name)) : "all runs";
        if (chart.x_numeric) mp.x = std::strtod(t.param(m.point, x->name).c_str(), nullptr);
        mp.series = series_label(axes, axis.series, t, m.point);
        mp.mean = m.summary.mean;
        mp.lo = m.summary.ci_lo;
        mp.hi = m.summary.ci_hi;
        chart.points.push_back(mp);
        std::vector<std::string> row = {mp.x_text};
        if (several) row.push_back(mp.series);
        // The count is cast to double so that it fits in one list with the other figures.
        for (double v : {(double)m.summary.n, m.summary.mean, m.summary.ci_lo, m.summary.ci_hi})
            row.push_back(number_text(v));
        if (with_theory) {
            // The curve is indexed by campaign point, not by position in `of`. Points without a
            // theory hold NaN there.
            row.push_back(number_text(curve[m.point]));
            chart.theory.push_back({mp.x, mp.x_text, mp.series, curve[m.point]});
        }
        // Rows keep the order of `of`; the sorting below touches only the chart's points and
        // theory.
        table.push_back({m.point, row});
    }
    // By series in the order of their first points (numbers by value), then
    // along x: numbers by value, categories in the points' order.
    std::map<std::string, size_t> rank;
    // Each series is ranked by the lowest point index it occurs at: one seen at points 4 and 1
    // gets rank 1 and comes before one first seen at point 2.
    for (const PointMetric* m : of) {
        const auto [at, added] = rank.try_emplace(series_label(axes, axis.series, t, m->point), m->point);
        if (!added) at->second = std::min(at->second, m->point);
    }
    // For categories this returns false within a series, which makes them equal to the sort; only
    // a stable sort then keeps them in the points' order.
    auto before = [&](const std::string& sa, double xa, const std::string& sb, double xb) {
        if (sa != sb) return rank[sa] < rank[sb];
        return chart.x_numeric && xa < xb;
    };
    std::stable_sort(chart.points.begin(), chart.points.end(),
                     [&](const MetricPoint& a, const MetricPoint& b) { return before(a.series, a.x, b.series, b.x); });
    std::stable_sort(chart.theory.begin(), chart.theory.end(),
                     [&](const TheoryPoint& a, const TheoryPoint& b) { return before(a.series, a.x, b.series, b.x); });
    // Both flags are set when some points have handovers and others do not. Neither description
    // would fit the whole curve then, so the label is plain "theory".
    if (with_theory)
        chart.theory_label = !theory.exact         ? "theory (fixed point, approximate)"
                             : !theory.approximate ? "theory (product form, exact)"
                                                   : "theory";
    // The columns must follow the order in which the rows were filled: x, the series if there are
    // several, n, mean, the two interval ends, then theory.
    std::vector<std::string> header = {x ? x->title() : "point"};
    if (several) header.push_back(chart.series_title);
    for (const std::string& h : {std::string("n"), std::string("mean"), level + " CI low", level + " CI high"})
        header.push_back(h);
    if (with_theory) header.push_back("theory");
    std::string caption = "Points: mean over the replications, bars: " + interval_words(of, level) + ".";
    if (with_theory) caption += " Dashed: " + theory.method + ".";
    if (!chart.x_numeric && x) caption += " " + x->short_name + " is a set of categories: no line joins them.";
    if (choices.log_y)
        caption += " Log scale: values and interval ends at or below 0 are not drawn (the table has them).";
    if (!kind.measured()) caption += " Marked: " + kind.text() + ".";
    std::vector<std::vector<std::string>> rows;
    for (auto& r : table) rows.push_back(std::move(r.second));
    Drawn d;
    // With several series the second column holds their labels, so right alignment starts one
    // column later.
    d.table_html = html_table(header, rows, several ? 2 : 1);
    // Judged by the means alone: a finite interval end or theory value does not make a chart worth
    // showing. On a log scale a mean of 0 does not count either.
    d.anything = std::any_of(chart.points.begin(), chart.points.end(), [&](const MetricPoint& p) {
        return std::isfinite(p.mean) && (!choices.log_y || p.mean > 0);
    });
    d.name = file;
    d.spec = metric_chart_spec(chart);
    d.caption = caption;
    return d;
}

}  // namespace

// The g format drops trailing zeros, so 0.95 gives "95%" and not "95.000000%".
std::string level_text(double level) { return fmt::format("{:g}%", 100 * level); }

// Patterns are matched against the full list, `skip` included, so a kernel scalar can be asked for
// by name even though the message does not list it. The first pattern without a match ends the
// check.
void check_metric_choices(const std::vector<PointMetric>& metrics, const MetricChoices& choices,
                          const std::set<std::pair<std::string, std::string>>& skip) {
    for (const std::string& pattern : choices.metrics) {
        const bool any = std::any_of(metrics.begin(), metrics.end(), [&](const PointMetric& m) {
            return campaign::metric_matches(pattern, m.module, m.name);
        });
        if (any) continue;
        std::vector<std::string> names;
        for (const PointMetric& m : metrics) {
            if (skip.count({m.module, m.name})) continue;
            const std::string n = m.module + ":" + m.name;
            // A metric occurs once for each point it has a value at, so repeated names are
            // dropped.
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
        constexpr size_t listed_at_most = 30;
        std::string listed;
        for (size_t i = 0; i < names.size() && i < listed_at_most; ++i)
            listed += (listed.empty() ? "'" : ", '") + names[i] + "'";
        // With 42 names, 30 are listed and the text ends in "and 12 more".
        if (names.size() > listed_at_most)
            listed += fmt::format(" and {} more (`cellsim results` lists them)", names.size() - listed_at_most);
        throw std::runtime_error(
            fmt::format("--metric '{}': no metric of the campaign has that name (metrics: {})", pattern, listed));
    }
}

// The groups hold pointers into `metrics`, which must stay unchanged during the call.
void metric_section(HtmlPage& page, const campaign::CampaignTable& t, const std::vector<PointMetric>& metrics,
                    const PointTheory& theory, const std::vector<ParamAxis>& axes, const AxisChoice& axis,
                    const MetricChoices& choices, const std::set<std::pair<std::string, std::string>>& skip) {
    const auto kinds = scalar_kinds(metrics);
    const bool chosen = !choices.metrics.empty();
    // Declared metrics first (the figures a scenario asks for), then the
    // models' scalars; the kernel's own are in the run reports.
    std::vector<std::vector<const PointMetric*>> groups;
    for (int pass = 0; pass < 2; ++pass)
        for (const PointMetric& m : metrics) {
            const bool derived = m.module == analysis::derived_module;
            // Pass 0 takes only derived metrics and pass 1 only the others, so each entry is
            // considered once.
            if ((pass == 0) != derived) continue;
            // Explicit patterns replace the skip list rather than add to it.
            if (chosen ? !campaign::metric_wanted(choices.metrics, m.module, m.name)
                       : skip.count({m.module, m.name}) > 0)
                continue;
            // Only the last group is compared, so the entries of one metric must follow one
            // another in `metrics`; split entries would make two charts.
            if (groups.empty() || groups.back().front()->module != m.module || groups.back().front()->name != m.name)
                groups.emplace_back();
            groups.back().push_back(&m);
        }
    const ParamAxis* x = axis.x >= 0 ? &axes[axis.x] : nullptr;
    page.heading(x ? "Metrics against " + x->short_name : "Metrics");
    std::string set_aside;
    size_t set_aside_count = 0;
    for (const auto& group : groups) {
        const ScalarKind& kind = kinds.at({group.front()->module, group.front()->name});
        const Drawn d = draw(t, group, theory, axes, axis, choices, kind);
        // Naming a metric overrides its kind: it is charted, with the kind marked in title and
        // caption.
        if (!chosen && !kind.measured()) {  // a table in the closed section, no chart
            set_aside += "<h4>" + html_escape(title_of(group.front()->module, group.front()->name)) +
                         " <span class=\"note\">(" + html_escape(kind.text()) + ")</span></h4>" + d.table_html;
            ++set_aside_count;
            continue;
        }
        if (d.anything) {
            // page.chart() registers the chart as soon as it is called, so it is called only here,
            // where its container is placed on the page.
            page.chart_with_table(page.chart(d.name, d.spec, d.caption), d.table_html);
        } else {  // nothing to draw: say so rather than show empty axes
            // The title is otherwise part of the chart, so without one it has to be written as a
            // heading.
            page.heading(title_of(group.front()->module, group.front()->name), 3);
            page.add_html(std::string("<p class=\"note\">") +
                          (choices.log_y
                               ? "No value above 0 at any point to draw on a log scale."
                               : "No finite value at any point (a ratio with a zero denominator in every run).") +
                          "</p>" + d.table_html);
        }
    }
    // Written after the loop so that the summary can give the final count and the tables follow
    // the charts.
    if (set_aside_count > 0)
        page.add_html(
            fmt::format("<details class=\"set-aside\"><summary>{} more scalars: whole-run counts (warm-up "
                        "included) beside a windowed copy, inputs the same in every replication, and counts "
                        "of admitted calls twice (not charted; <code>--metric NAME</code> charts one)</summary>",
                        set_aside_count) +
            set_aside + "</details>");
}

}  // namespace cellsim::report
