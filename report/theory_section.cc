#include "report/theory_section.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "report/campaign_summary.h"
#include "report/report_inputs.h"
#include "theory/whole_seconds.h"

namespace cellsim::report {

namespace {

using campaign::CampaignTable;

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
            w.call, point_label(t.points[w.point]), names, span, 100 * w.deficit, 100 * w.shortfall, remedy));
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

// "900 s" or "900 to 1500 s" over the points that have the input.
std::string span(const std::vector<double>& values, const char* unit) {
    std::vector<double> v;
    for (double x : values)
        if (std::isfinite(x)) v.push_back(x);
    if (v.empty()) return "";
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    if (*lo == *hi) return fmt::format("{:.6g} {}", *lo, unit);
    return fmt::format("{:.6g} to {:.6g} {}", *lo, *hi, unit);
}

}  // namespace

void theory_section(HtmlPage& page, const CampaignTable& t, const PointTheory& theory) {
    if (theory.method.empty()) {
        if (!theory.why_not.empty()) page.paragraph("No theory curve: " + theory.why_not + ".");
        return;
    }
    // Each point's own inputs: the theory of a point is that of its scenario.
    std::vector<double> load, call, stay;
    std::vector<std::vector<std::string>> rows;
    bool any_stay = false;
    for (size_t p = 0; p < theory.of_point.size(); ++p) {
        if (!theory.of_point[p]) {
            rows.push_back({point_label(t.points[p]), "", "", "", "", "", "no theory"});
            continue;
        }
        const ScenarioTheory& th = *theory.of_point[p];
        load.push_back(th.loads.other + th.loads.class0);
        call.push_back(th.call.value);
        stay.push_back(th.handovers ? th.stay.value : NAN);
        any_stay = any_stay || th.handovers;
        rows.push_back({point_label(t.points[p]), number_text(load.back()), number_text(call.back()),
                        number_text(th.times.call_mean), th.handovers ? number_text(th.stay.value) : "no handovers",
                        th.handovers ? number_text(th.times.handovers_per_call) : "0",
                        th.handovers ? "fixed point, approximate" : "product form, exact"});
    }
    std::string inputs = "offered load per cell " + span(load, "Erl") + ", mean call " + span(call, "s");
    if (any_stay) inputs += ", mean stay in a cell " + span(stay, "s");
    page.paragraph("Theory: the dashed line is the new-call blocking probability from the " + theory.method +
                   ", at each point's own inputs (" + inputs + "; each point's in the table).");
    for (const std::string& w : transient_warnings(t, theory))
        page.add_html("<p class=\"warn\">" + html_escape(w) + "</p>");
    page.add_html("<details class=\"theory-inputs\"><summary>The theory's inputs at each point</summary>" +
                  html_table({"point", "load per cell (Erl)", "mean call (s)", "whole-second mean call (s)",
                              "mean stay (s)", "handovers per call", "theory"},
                             rows, 1) +
                  "</details>");
}

}  // namespace cellsim::report
