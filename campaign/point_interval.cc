/*
 * Chooses and computes the confidence interval for one metric at one parameter point. The summary
 * of the values comes first, and its limits are then kept, replaced or clipped depending on the
 * pooled counts, the number of runs and the batch values. The method and note in the result say
 * which path was taken.
 */
#include "campaign/point_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/binomial.hpp>
#include <fmt/format.h>

#include "analysis/batch_means.h"

namespace cellsim::campaign {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}

double binomial_upper_bound(double trials, double events, double level) {
    // The comparisons are negated so that NaN arguments fail them too and give NaN instead of
    // reaching Boost.
    if (!(trials > 0) || !(events >= 0) || events > trials || !(level > 0 && level < 1)) return nan;
    using boost::math::binomial_distribution;
    return binomial_distribution<double>::find_upper_bound_on_p(trials, events, 1 - level);
}

PointInterval point_interval(const std::vector<double>& values, double level, const std::optional<PooledCounts>& counts,
                             const std::vector<double>* batches) {
    PointInterval out;
    out.summary = analysis::summarize(values, level);
    analysis::Summary& s = out.summary;
    out.method = "t";
    if (s.n == 0) return out;  // nothing to say beyond n = 0
    // Tested before the single-run case, so one run without events also gets this bound. For 0
    // events in 100 trials at level 0.95 it is about 0.0295.
    if (counts && counts->events == 0 && counts->trials > 0 && s.mean == 0) {
        // Zero events in every replication: the exact bound from the pooled trials.
        s.ci_lo = 0;
        s.ci_hi = binomial_upper_bound(counts->trials, 0, level);
        // Half the width of [0, ci_hi], which keeps the half-width usable by code that compares it
        // with a limit.
        s.halfwidth = s.ci_hi / 2;
        out.method = "upper bound";
        out.note = fmt::format("no event in {:.0f} trials", counts->trials);
        return out;
    }
    if (s.n == 1) {
        if (batches != nullptr && batches->size() >= 2) {
            // The half-width of the batch means around the run's own value.
            const analysis::BatchInterval b = analysis::batch_interval(*batches, level);
            s.halfwidth = b.halfwidth;
            s.ci_lo = s.mean - b.halfwidth;
            s.ci_hi = s.mean + b.halfwidth;
            out.method = "batch means";
            out.note = fmt::format("{} batches of one run", b.batches);
            if (b.correlated)
                out.note += fmt::format("; lag-1 correlation {:.2f} > {:.2f}: too narrow, run longer", b.lag1,
                                        analysis::lag1_limit(b.batches));
        } else {
            out.method = "none";
            out.note = "1 run: no interval (add replications, or sample a series for batch means)";
            return out;
        }
    }
    // A non-finite lower limit means there is no interval to clip. Clipping moves only the limits:
    // mean 0.01 with half-width 0.03 becomes [0, 0.04], and the half-width stays 0.03.
    if (counts && std::isfinite(s.ci_lo)) {
        const double lo = std::max(0.0, s.ci_lo), hi = std::min(1.0, s.ci_hi);
        if (lo != s.ci_lo || hi != s.ci_hi) out.method += ", clipped to [0, 1]";
        s.ci_lo = lo;
        s.ci_hi = hi;
    }
    return out;
}

}  // namespace cellsim::campaign
