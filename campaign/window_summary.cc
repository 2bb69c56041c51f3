/*
 * Reads the statistics-window scalars out of a campaign table and words them as a few lines of
 * text. Both public functions first gather one Window per run id, then judge it, and keep nothing
 * between calls. Runs whose transient takes half their time or more are counted, and one threshold
 * sends that count either to the warnings or to the notes, not to both. Runs with a smaller share
 * whose transient ends after the warm-up appear in the notes only.
 */
#include "campaign/window_summary.h"

#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "common/count_text.h"
#include "analysis/window_check.h"

namespace cellsim::campaign {

using analysis::transient_name;
using analysis::transient_share_name;
using analysis::warmup_name;
using analysis::window_module;

namespace {

struct Window {
    // NaN means the table holds no such value: a run without a transient is passed over below, and
    // a NaN share fails the test against 0.5.
    double warmup = 0, transient = std::numeric_limits<double>::quiet_NaN(),
           share = std::numeric_limits<double>::quiet_NaN();
};

std::map<int64_t, Window> windows_of(const CampaignTable& t) {
    std::map<int64_t, Window> runs;
    for (const StoredScalar& s : t.scalars) {
        if (s.module != window_module) continue;
        // The first scalar of a run creates its entry, so their order does not matter. A run with
        // no scalar of this module gets no entry and is missing from the totals too.
        Window& w = runs[s.run_id];
        if (s.name == warmup_name) w.warmup = s.value;
        if (s.name == transient_name) w.transient = s.value;
        if (s.name == transient_share_name) w.share = s.value;
    }
    return runs;
}

// A run whose MSER-5 curve still falls at half the run is rare by chance
// (6 of 10000 runs of the shipped load campaign, 40000 s against calls of
// at most 1500 s) and the rule for runs too short: the campaign warns when
// a tenth of its runs (and at least two) show it, and notes fewer.
int short_runs(const std::map<int64_t, Window>& runs) {
    int n = 0;
    for (const auto& [id, w] : runs)
        if (!std::isnan(w.transient) && w.share >= 0.5) ++n;
    return n;
}

// Multiplying the count avoids rounding a tenth of the total: 3 of 30 runs warn, 3 of 31 do not.
bool short_runs_warn(int n, size_t runs) { return n >= 2 && 10 * (size_t)n >= runs; }

}  // namespace

std::vector<std::string> campaign_window_warnings(const CampaignTable& t) {
    const std::map<int64_t, Window> runs = windows_of(t);
    const int n = short_runs(runs);
    std::vector<std::string> out;
    if (short_runs_warn(n, runs.size()))
        out.push_back(fmt::format("{} of {} spend half their time or more in the start-up transient: make them longer",
                                  n, counted(runs.size(), "run")));
    return out;
}

std::vector<std::string> campaign_window_notes(const CampaignTable& t) {
    const std::map<int64_t, Window> runs = windows_of(t);
    int after_warmup = 0;
    double latest = 0, warmup = 0;
    for (const auto& [id, w] : runs) {
        // The negated comparison also drops a run whose warm-up is NaN.
        if (std::isnan(w.transient) || w.share >= 0.5 || !(w.warmup < w.transient)) continue;
        ++after_warmup;
        if (w.transient > latest) {
            latest = w.transient;
            // Taken from the same run as `latest`, so the note's two times belong together.
            warmup = w.warmup;
        }
    }
    std::vector<std::string> out;
    const int n = short_runs(runs);
    if (n > 0 && !short_runs_warn(n, runs.size()))
        out.push_back(
            fmt::format("in {} of {} MSER-5 finds the occupancy still changing at half the run; in "
                        "so few runs of a campaign that happens by chance too",
                        n, counted(runs.size(), "run")));
    if (after_warmup > 0)
        out.push_back(fmt::format(
            "in {} of {} MSER-5 places the end of the start-up transient after the warm-up (the latest at {:g} "
            "s, warm-up {:g} s); the point it picks scatters over steady-state stretches too, so this alone shows "
            "no bias: a sweep with a longer warm-up (or warmup = \"auto\") shows whether the windowed values move",
            after_warmup, counted(runs.size(), "run"), latest, warmup));
    return out;
}

}  // namespace cellsim::campaign
