/*
 * Reads the sampled series of a finished run and adds steady-state results to the same RunResults.
 * analyse_run goes first: it takes the latest occupancy transient, records it as scalars and,
 * under warmup_auto, sets r.window_start and writes the windowed counter values. add_batch_means
 * then depends on both, because it cuts the rows from r.window_start into batches and looks the
 * windowed scalars up by module and name. It puts each batch's differences in their place and
 * evaluates the metrics again, while metric_extents tells it which results must be scaled up to
 * the whole window.
 */
#include "steady/run_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/count_text.h"

#include "steady/mser.h"

namespace cellsim::steady {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr const char* occupancy_name = "Total Occupancy (packets)";
constexpr const char* window_suffix = " (window)";

// The series columns that count (the counters and the calls delivered), as
// opposed to levels (occupancy): their windowed values are differences.
bool is_count(const SampledSeries::Column& c) { return c.name != occupancy_name; }

// How a metric answers a window twice as long at the same rates: a count
// doubles, a ratio stays; anything else has no batch interval.
enum class Extent { Count, Ratio, Neither };

// Classifies by experiment, not by reading formulas: the metrics are evaluated with the windowed
// counts as they are and again doubled. With counts 3 and 4, a/b gives 0.75 both times (Ratio), a
// gives 3 then 6 (Count), and a + 1 gives 4 then 7 (Neither). An index entry of SIZE_MAX marks a
// column without a windowed scalar.
std::vector<Extent> metric_extents(std::vector<ScalarRecord> scalars, const std::vector<size_t>& index,
                                   const analysis::DerivedMetrics& metrics, const std::vector<std::string>& names) {
    auto values_at = [&](double factor, double shift) {
        std::vector<ScalarRecord> s = scalars;
        // The shift comes before the factor, so the shifted counts also double exactly: (0 + 1) *
        // 2 is twice (0 + 1) * 1. Scalars outside the index keep their value.
        for (size_t i : index)
            if (i != SIZE_MAX) s[i].value = (s[i].value + shift) * factor;
        // A name that evaluate does not return stays NaN and therefore ends as Neither.
        std::vector<double> out(names.size(), nan);
        for (const DerivedScalar& d : metrics.evaluate(s))
            for (size_t k = 0; k < names.size(); ++k)
                if (d.name == names[k]) out[k] = d.value;
        return out;
    };
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
    std::vector<Extent> out(names.size(), Extent::Neither);
    // The window's own counts, and the same shifted by one where a zero
    // count (no event at all) would not tell a count from a ratio.
    for (double shift : {0.0, 1.0}) {
        const std::vector<double> once = values_at(1, shift), twice = values_at(2, shift);
        for (size_t k = 0; k < names.size(); ++k) {
            // Zero doubled is still zero and would pass both tests, so it waits for the shifted
            // pass: 0 drops in 1000 trials becomes 1/1001 at either factor, a ratio. An answer
            // from the first pass is kept.
            if (out[k] != Extent::Neither || !std::isfinite(once[k]) || once[k] == 0) continue;
            if (near(twice[k], 2 * once[k])) out[k] = Extent::Count;
            else if (near(twice[k], once[k])) out[k] = Extent::Ratio;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> analyse_run(const Scenario& sc, RunResults& r, std::vector<std::string>* notes) {
    std::vector<std::string> warnings;
    // Tested before the early return, so a run without a series still gets this warning. Equal
    // lengths count as too long.
    if (sc.sim.warmup > 0 && !(sc.sim.warmup < sc.sim.duration))
        warnings.push_back(
            fmt::format("the warm-up ({:g} s) is not shorter than the run ({:g} s): no statistics window, "
                        "so the windowed values are missing; give a shorter --warmup (0: none)",
                        sc.sim.warmup, sc.sim.duration));
    if (!r.series) return warnings;
    const SampledSeries& s = *r.series;
    const std::vector<double> times = s.column(-1);

    // The latest point over the occupancy columns.
    bool any = false, found = false, beyond_half = false;
    size_t cut = 0;
    for (size_t c = 0; c < s.columns().size(); ++c) {
        if (s.columns()[c].name != occupancy_name) continue;
        any = true;
        MserResult m = mser(s.column(static_cast<int>(c)));
        if (!m.found) continue;
        found = true;
        // The window must start after the last queue has settled: cuts at rows 40 and 65 give 65.
        // One column beyond half is enough to set the flag for the run.
        cut = std::max(cut, m.cut);
        beyond_half = beyond_half || m.beyond_half;
    }
    double transient = nan, share = nan;
    if (found) {
        // Still falling at the half-way mark: the share is "half or more".
        transient = times[cut];
        share = r.end_time > 0 ? transient / r.end_time : nan;
        // A transient at 480 s of 1000 s is reported as 0.5, not 0.48. The argument order matters:
        // with share first, a NaN share stays NaN.
        if (beyond_half) share = std::max(share, 0.5);
        r.scalars.push_back({window_module, transient_name, transient, true});
        r.scalars.push_back({window_module, transient_share_name, share, true});
    } else if (any) {
        warnings.push_back(
            fmt::format("the series has {}, too few for MSER-5 ({} needed): no transient detected; "
                        "sample more often or run longer",
                        counted(s.rows(), "sample"), 2 * mser_min_left * mser_batch_size));
    } else {
        warnings.push_back("no queue module's occupancy is sampled: no transient detected");
    }

    if (sc.sim.warmup_auto && !times.empty()) {
        // The window from the detected point (the whole run when none).
        const size_t first = found ? cut : 0;
        r.window_start = times[first];
        r.scalars.push_back({window_module, warmup_name, r.window_start, true});
        if (!found) warnings.push_back("warmup = \"auto\": no transient detected, so the window is the whole run");
        // One pass fills both: `at` keeps row `first`, `end` is overwritten until it holds the
        // last row. A counter at 120 and then 920 has the windowed value 800.
        std::vector<double> at(s.columns().size()), end(s.columns().size());
        uint64_t row = 0;
        s.for_each([&](double, const double* v) {
            for (size_t c = 0; c < at.size(); ++c) {
                if (row == first) at[c] = v[c];
                end[c] = v[c];
            }
            ++row;
        });
        for (size_t c = 0; c < at.size(); ++c)
            if (is_count(s.columns()[c]))
                r.scalars.push_back({s.columns()[c].module, s.columns()[c].name + window_suffix, end[c] - at[c], true});
    }
    // The checks below judge the window in force, which under warmup_auto is the start just set.
    const double warmup = sc.sim.warmup_auto ? r.window_start : sc.sim.warmup;
    for (std::string& w : analysis::window_warnings(warmup, transient, share)) warnings.push_back(std::move(w));
    if (notes)
        for (std::string& n : analysis::window_notes(warmup, transient, share)) notes->push_back(std::move(n));
    return warnings;
}

// Call after the windowed scalars are in r.scalars. A NaN window_start means there is no window,
// and nothing is added.
void add_batch_means(RunResults& r, const analysis::DerivedMetrics& metrics, size_t batches) {
    if (!r.series || std::isnan(r.window_start)) return;
    const std::vector<std::string> names = metrics.windowed_names();
    if (names.empty()) return;
    const SampledSeries& s = *r.series;
    const std::vector<double> times = s.column(-1);
    size_t first = 0;
    while (first < times.size() && times[first] < r.window_start) ++first;
    // Must come before times.size() - 1, which would wrap round for an empty series.
    if (times.empty()) return;
    const std::vector<size_t> bounds = analysis::batch_boundaries(first, times.size() - 1, batches);
    if (bounds.empty()) return;

    // The count columns at every boundary row.
    std::vector<std::vector<double>> at(bounds.size(), std::vector<double>(s.columns().size()));
    uint64_t row = 0;
    size_t next = 0;
    s.for_each([&](double, const double* v) {
        // Relies on ascending bounds: `next` moves forward only, one boundary per row.
        // Neighbouring batches share a boundary row, so no event is lost or counted twice.
        if (next < bounds.size() && row == bounds[next]) {
            at[next].assign(v, v + s.columns().size());
            ++next;
        }
        ++row;
    });

    // Each batch: the run's scalars with the windowed values of the batch.
    std::vector<size_t> index(s.columns().size(), SIZE_MAX);
    std::vector<ScalarRecord> scalars = r.scalars;
    for (size_t c = 0; c < s.columns().size(); ++c) {
        if (!is_count(s.columns()[c])) continue;
        const std::string name = s.columns()[c].name + window_suffix;
        for (size_t i = 0; i < scalars.size(); ++i)
            if (scalars[i].module == s.columns()[c].module && scalars[i].name == name) index[c] = i;
    }
    // Done while the scalars still hold the whole window's values; the loop below overwrites them
    // batch by batch.
    const std::vector<Extent> extents = metric_extents(scalars, index, metrics, names);
    const double window = times.back() - r.window_start;
    std::vector<VectorRecord> out;
    for (const std::string& n : names) out.push_back({analysis::derived_module, n + batch_suffix, {}, {}});
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
        for (size_t c = 0; c < index.size(); ++c)
            if (index[c] != SIZE_MAX) scalars[index[c]].value = at[b + 1][c] - at[b][c];
        const std::vector<DerivedScalar> values = metrics.evaluate(scalars);
        // A count's batch value is the window's count at that batch's rate.
        const double to_window = window / (times[bounds[b + 1]] - times[bounds[b]]);
        for (size_t k = 0; k < names.size(); ++k)
            for (const DerivedScalar& d : values)
                if (d.name == names[k]) {
                    out[k].times.push_back(times[bounds[b + 1]]);
                    out[k].values.push_back(extents[k] == Extent::Count ? d.value * to_window : d.value);
                }
    }
    for (size_t k = 0; k < names.size(); ++k)
        if (extents[k] != Extent::Neither) r.vectors.push_back(std::move(out[k]));
}

}  // namespace cellsim::steady
