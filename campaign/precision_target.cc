/*
 * Parses a precision target and decides from a point's summaries whether its targets hold and how
 * many replications come next. next_replications asks all_met first, then takes the largest
 * estimate among the unmet targets and limits the step. met and estimated_reps each work out the
 * allowed half-width, so a change to that rule belongs in both.
 */
#include "campaign/precision_target.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace cellsim::campaign {

PrecisionTarget PrecisionTarget::parse(const std::string& text) {
    auto bad = [&](const char* why) {
        return std::invalid_argument(
            fmt::format("--until \"{}\": {} (expected METRIC:halfwidth<=X or METRIC:relhalfwidth<=X)", text, why));
    };
    // The last colon splits the text, because a metric may contain one itself:
    // "a:b:halfwidth<=0.1" has the metric "a:b".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) throw bad("no metric");
    PrecisionTarget t;
    t.metric = text.substr(0, colon);
    std::string cond = text.substr(colon + 1);
    size_t le = cond.find("<=");
    if (le == std::string::npos) throw bad("no '<='");
    std::string kind = cond.substr(0, le);
    if (kind == "halfwidth") t.relative = false;
    else if (kind == "relhalfwidth") t.relative = true;
    else throw bad("unknown criterion");
    std::string num = cond.substr(le + 2);
    auto r = std::from_chars(num.data(), num.data() + num.size(), t.limit);
    // The number must use up the whole text, so "0.1x" is refused.
    if (num.empty() || r.ec != std::errc() || r.ptr != num.data() + num.size() || std::isnan(t.limit))
        throw bad("the limit is not a number");
    // A half-width of 0 or less is met by no interval: the sweep would run
    // to --max-reps for nothing.
    if (!(t.limit > 0) || std::isinf(t.limit)) throw bad("the limit must be a positive number");
    return t;
}

bool PrecisionTarget::met(const analysis::Summary& s, int64_t min_reps) const {
    if (s.n < 2 || s.n < min_reps || !std::isfinite(s.halfwidth)) return false;
    // A relative target at mean 0 allows a half-width of 0 only.
    double allowed = relative ? limit * std::fabs(s.mean) : limit;
    return s.halfwidth <= allowed;
}

int64_t PrecisionTarget::estimated_reps(const analysis::Summary& s) const {
    double allowed = relative ? limit * std::fabs(s.mean) : limit;
    if (s.n < 2 || !std::isfinite(s.halfwidth) || !(allowed > 0)) return s.n * 2;
    double ratio = s.halfwidth / allowed;
    // The half-width shrinks roughly with the square root of n: 10 replications at twice the
    // allowed width need 10 * 2 * 2 = 40.
    double need = std::ceil(static_cast<double>(s.n) * ratio * ratio);
    // Capped before the cast, which is undefined for a double outside the int64_t range.
    if (!std::isfinite(need) || need > 1e9) return int64_t{1000000000};
    return static_cast<int64_t>(need);
}

bool all_met(const std::vector<PrecisionTarget>& targets, const std::vector<analysis::Summary>& summaries,
             int64_t min_reps) {
    // A target without a summary counts as unmet.
    for (size_t i = 0; i < targets.size(); ++i)
        if (i >= summaries.size() || !targets[i].met(summaries[i], min_reps)) return false;
    return true;
}

int64_t next_replications(const std::vector<PrecisionTarget>& targets, const std::vector<analysis::Summary>& summaries,
                          int64_t reps, int64_t min_reps, int64_t max_reps) {
    if (all_met(targets, summaries, min_reps) || reps >= max_reps) return reps;
    int64_t want = std::max(reps, min_reps);
    for (size_t i = 0; i < targets.size() && i < summaries.size(); ++i)
        if (!targets[i].met(summaries[i], min_reps)) want = std::max(want, targets[i].estimated_reps(summaries[i]));
    // With reps 10, an estimate of 40 and max_reps 100 the result is 20. The doubling limit holds
    // for min_reps too, and max_reps is applied last.
    return std::min(max_reps, std::max(reps + 1, std::min(want, 2 * reps)));
}

std::string PrecisionTarget::str() const {
    return fmt::format("{}:{}<={}", metric, relative ? "relhalfwidth" : "halfwidth", limit);
}

}  // namespace cellsim::campaign
