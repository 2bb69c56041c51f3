/*
 * Turns sampled vectors into the time-series charts of a report page, for one run or for a
 * campaign. window_of collects the transient, its share and the warm-up from a run's scalars, with
 * NaN for what is absent, and the captions and the charts' rules are drawn from that Window.
 * run_series_section charts the new-call blocking computed from two cumulative counts, then each
 * remaining series by itself. campaign_series_section draws one line per point, averaged over its
 * runs. Both leave out the heading when there is nothing to plot.
 */
#include "report/series_section.h"

#include <cmath>
#include <map>

#include <fmt/core.h>

#include "report/chart_specs.h"
#include "report/replay_section.h"
#include "report/report_inputs.h"
#include "analysis/window_check.h"
#include "steady/run_analysis.h"

namespace cellsim::report {

namespace {

constexpr const char* occupancy = "Total Occupancy (packets)";

bool is_batch_means(const VectorRecord& v) {
    const std::string suffix = steady::batch_suffix;
    // The length test must come first: the subtraction is unsigned and would wrap for a name
    // shorter than the suffix.
    return v.name.size() >= suffix.size() && v.name.compare(v.name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty module matches every module, and the first hit wins. The pointer refers into vs, which
// must outlive it.
const VectorRecord* find(const std::vector<VectorRecord>& vs, const std::string& module, const std::string& name) {
    for (const VectorRecord& v : vs)
        if ((module.empty() || v.module == module) && v.name == name) return &v;
    return nullptr;
}

std::string transient_caption(const Window& w) {
    if (std::isnan(w.transient)) return "No start-up transient detected.";
    std::string s = fmt::format(
        "Dashed rule: the end of the start-up transient detected by MSER-5 ({:g} s, {:.0f}% of "
        "the run).",
        w.transient, 100 * w.share);
    // The comparison is false for NaN, so a missing warm-up gets no sentence, just like one of 0.
    if (w.warmup > 0) s += fmt::format(" Dotted rule: the warm-up ({:g} s).", w.warmup);
    return s;
}

}  // namespace

Window window_of(const std::vector<ScalarRow>& scalars) {
    Window w{NAN, NAN, NAN};
    for (const ScalarRow& s : scalars) {
        if (s.module != steady::window_module) continue;
        if (s.name == steady::transient_name) w.transient = s.value;
        if (s.name == steady::transient_share_name) w.share = s.value;
        if (s.name == steady::warmup_name) w.warmup = s.value;
    }
    return w;
}

std::vector<std::string> window_warnings_of(const Window& w) {
    // A missing warm-up is passed as 0, while a missing transient or share goes on as NaN.
    return analysis::window_warnings(std::isnan(w.warmup) ? 0 : w.warmup, w.transient, w.share);
}

void run_series_section(HtmlPage& page, const std::vector<VectorRecord>& vectors, const Window& w,
                        const std::string& queue) {
    std::vector<const VectorRecord*> series;
    for (const VectorRecord& v : vectors)
        if (!is_batch_means(v) && !is_cell_series(v) && !v.times.empty()) series.push_back(&v);  // cells: the replay
    if (series.empty()) return;
    page.heading("Time series");
    page.paragraph("Sampled during the run (series_interval). " + transient_caption(w));
    auto one = [&](const std::string& name, const std::string& y, std::vector<SeriesLine> lines) {
        for (SeriesLine& l : lines) {
            l.transient = w.transient;
            l.warmup = w.warmup;
        }
        page.add_html(page.chart(file_name(name), series_chart_spec(name, y, "", lines)));
    };
    // The blocking probability of the new calls: per sampling interval, and
    // over the window since the warm-up (or the start).
    const VectorRecord* drop = find(vectors, queue, "newcall_drop");
    const VectorRecord* in = find(vectors, queue, "Input Stream 0.Packets Received (packets)");
    // The two vectors are paired by index, so their lengths must agree, and one interval takes at
    // least two samples.
    if (drop && in && drop->times.size() == in->times.size() && drop->times.size() > 1) {
        SeriesLine per{"per interval", {}, {}}, since{"since the warm-up", {}, {}};
        const double start = std::isnan(w.warmup) ? 0 : w.warmup;
        // Ends at the first sample at or after the start, the base the cumulated ratio subtracts:
        // with samples at 0, 10, 20 and 30 s and a warm-up of 15 s it is the one at 20 s, and that
        // line begins at 30 s. If no sample is late enough it stops at the last, and the line
        // stays empty.
        size_t first = 0;
        while (first + 1 < in->times.size() && in->times[first] < start) ++first;
        for (size_t i = 1; i < in->times.size(); ++i) {
            const double calls = in->values[i] - in->values[i - 1];
            per.t.push_back(in->times[i]);
            // Counts going from 100 to 120 calls and from 4 to 7 drops give 3 / 20 = 0.15. An
            // interval without calls gives NaN, since 0 would read as no blocking.
            per.v.push_back(calls > 0 ? (drop->values[i] - drop->values[i - 1]) / calls : NAN);
            if (i > first) {
                const double total = in->values[i] - in->values[first];
                since.t.push_back(in->times[i]);
                since.v.push_back(total > 0 ? (drop->values[i] - drop->values[first]) / total : NAN);
            }
        }
        // One run, one transient: the rules go with the first line only.
        per.transient = w.transient;
        per.warmup = w.warmup;
        since.transient = since.warmup = NAN;
        const std::vector<SeriesLine> lines = {per, since};
        page.add_html(page.chart(
            "new-call-blocking-series",
            series_chart_spec("New-call blocking probability", "blocked / offered new calls", "window", lines),
            "Per sampling interval and cumulated since the warm-up. " + transient_caption(w)));
    }
    for (const VectorRecord* v : series)
        one(v->name + " (" + v->module + ")", v->name == occupancy ? "calls in all cells" : "count since the start",
            {{"", v->times, v->values}});
}

void campaign_series_section(HtmlPage& page, const std::vector<PointSeries>& points, const std::string& point_title) {
    std::vector<SeriesLine> lines;
    for (const PointSeries& p : points) {
        SeriesLine line;
        line.series = p.label;
        // Runs are merged where their sample times are exactly equal, and each time is divided by
        // the number of runs that have it: 4 and 6 at 10 s give 5, a lone 8 at 20 s stays 8. The
        // map also hands the times back in ascending order.
        std::map<double, std::pair<double, int>> sum;  // time -> (sum, count)
        for (const auto& run : p.runs)
            if (const VectorRecord* v = find(run, "", occupancy))
                for (size_t i = 0; i < v->times.size(); ++i) {
                    auto& s = sum[v->times[i]];
                    s.first += v->values[i];
                    s.second++;
                }
        for (const auto& [t, s] : sum) {
            line.t.push_back(t);
            line.v.push_back(s.first / s.second);
        }
        double transient = 0, warmup = 0;
        int nt = 0, nw = 0;
        for (const Window& w : p.windows) {
            // Runs without a detected transient are left out of the mean, not counted as 0: 100 s,
            // none and 200 s give 150 s. The warm-up has its own count for the same reason.
            if (std::isfinite(w.transient)) transient += w.transient, nt++;
            if (std::isfinite(w.warmup)) warmup += w.warmup, nw++;
        }
        line.transient = nt ? transient / nt : NAN;
        line.warmup = nw ? warmup / nw : NAN;
        // A point whose runs hold no occupancy samples gets no line.
        if (!line.t.empty()) lines.push_back(line);
    }
    if (lines.empty()) return;
    page.heading("Time series");
    page.add_html(page.chart(
        "occupancy-series",
        series_chart_spec("Calls in all cells, mean over the replications", "calls in all cells", point_title, lines),
        "Each point's occupancy series averaged over its runs; dashed rules: the mean end of the start-up "
        "transient (MSER-5) of its runs; dotted: the mean warm-up."));
}

}  // namespace cellsim::report
