/*
 * Compares the warm-up with the detected start-up transient, for one run from plain numbers and
 * for a campaign from its stored scalars. Both apply the same tests in the same order, so a run
 * falls under one warning at most. The campaign form first gathers each run's scalars, then counts
 * runs, then words the counts.
 */
#include "campaign/window_check.h"

#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

namespace cellsim::campaign {

std::vector<std::string> window_warnings(double warmup, double transient, double share) {
    std::vector<std::string> out;
    // NaN stands for no detected transient, which leaves nothing to compare.
    if (std::isnan(transient)) return out;
    // Tested before the warm-up, since a longer warm-up doesn't help a run that is mostly
    // transient. Warm-up 10, transient 40 and share 0.2 give the second warning; share 0.6 gives
    // the first. A NaN share fails this test and falls through to the warm-up one.
    if (share >= 0.5)
        out.push_back(
            fmt::format("the start-up transient (MSER-5: {:g} s or more) takes half the run or more: the run is "
                        "too short to give steady-state values; make it longer",
                        transient));
    else if (warmup < transient)
        out.push_back(
            fmt::format("the warm-up ({:g} s) is shorter than the detected start-up transient (MSER-5: {:g} s): "
                        "the windowed values still hold part of it",
                        warmup, transient));
    return out;
}

std::vector<std::string> campaign_window_warnings(const CampaignTable& t) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Window {
        double warmup = 0, transient = nan, share = nan;
    };
    // Keyed by run id, so a run's scalars may come in any order.
    std::map<int64_t, Window> runs;
    for (const StoredScalar& s : t.scalars) {
        if (s.module != window_module) continue;
        Window& w = runs[s.run_id];
        if (s.name == warmup_name) w.warmup = s.value;
        if (s.name == transient_name) w.transient = s.value;
        if (s.name == transient_share_name) w.share = s.value;
    }
    int short_warmup = 0, short_run = 0;
    double longest = 0;
    for (const auto& [id, w] : runs) {
        if (std::isnan(w.transient)) continue;
        if (w.share >= 0.5) ++short_run;
        else if (w.warmup < w.transient) ++short_warmup;
        longest = std::max(longest, w.transient);
    }
    std::vector<std::string> out;
    if (short_warmup > 0)
        out.push_back(
            fmt::format("{} of {} runs have a warm-up shorter than their detected start-up transient (MSER-5; "
                        "the longest {:g} s): raise simulation.warmup, or use warmup = \"auto\"",
                        short_warmup, runs.size(), longest));
    if (short_run > 0)
        out.push_back(
            fmt::format("{} of {} runs spend half their time or more in the start-up transient: make them "
                        "longer",
                        short_run, runs.size()));
    return out;
}

}  // namespace cellsim::campaign
