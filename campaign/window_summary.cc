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

std::vector<std::string> campaign_window_warnings(const CampaignTable& t) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Window {
        double warmup = 0, transient = nan, share = nan;
    };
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
            fmt::format("{} of {} {} a warm-up shorter than their detected start-up transient (MSER-5; "
                        "the longest {:g} s): raise simulation.warmup, or use warmup = \"auto\"",
                        short_warmup, counted(runs.size(), "run"), short_warmup == 1 ? "has" : "have", longest));
    if (short_run > 0)
        out.push_back(fmt::format("{} of {} {} half their time or more in the start-up transient: make {} longer",
                                  short_run, counted(runs.size(), "run"), short_run == 1 ? "spends" : "spend",
                                  short_run == 1 ? "it" : "them"));
    return out;
}

}  // namespace cellsim::campaign
