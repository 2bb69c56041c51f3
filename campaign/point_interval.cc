/*
 * Turns the values of one metric at one parameter point into a mean and an interval.
 * point_interval starts from the summary of the values and takes one of several routes: an upper
 * bound when no event was seen, batch means for a single run, or the t interval, widened where the
 * event counts reach further. The counts enter through a Dispersion, which divides events and
 * trials alike before the binomial functions see them. NaN stands for unknown, which is why
 * conditions are written as !(x > 0): a NaN fails them too.
 */
#include "campaign/point_interval.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <fmt/format.h>

#include "analysis/batch_means.h"

namespace cellsim::campaign {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Below this many effective events a dispersion is taken at its upper
// confidence bound of this level: at blocking near 1e-5 (a few clumps per
// campaign) the point estimates leave the intervals short of their level;
// bench/intervals measured the choice.
constexpr double few_effective_events = 30;
constexpr double dispersion_bound_level = 0.75;

// NaN entries are left out, so one replication without a count does not spoil the pooled total.
// With nothing left the sum is 0.
double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        if (!std::isnan(x)) s += x;
    return s;
}

// The larger of two dispersions where known; 1 when neither is.
double larger(double a, double b) {
    // Starting from 1 means that dividing by the result can never add trials; the finite tests
    // keep NaN out of std::max.
    double d = 1;
    if (std::isfinite(a)) d = std::max(d, a);
    if (std::isfinite(b)) d = std::max(d, b);
    return d;
}
}  // namespace

double EventCounts::pooled_events() const { return sum(events); }
double EventCounts::pooled_trials() const { return sum(trials); }

double Dispersion::value() const { return dof > 0 ? std::max(1.0, chi2 / dof) : nan; }

// 60 events at dispersion 3 are 20 effective events, too few; at dispersion 2 they are 30, just
// enough. An unknown dispersion is not well known.
bool Dispersion::well_known() const {
    const double d = value();
    return std::isfinite(d) && events / d >= few_effective_events;
}

double Dispersion::for_interval() const {
    const double d = value();
    if (!std::isfinite(d) || well_known()) return d;
    using boost::math::chi_squared_distribution;
    // The quantile is the lower one, at 0.25, so the quotient exceeds chi2 / dof. With chi2 8 and
    // dof 4 the estimate is 2, the quantile about 1.92 and the bound about 4.2. dof is positive
    // here, as value() is NaN otherwise.
    return std::max(d, chi2 / quantile(chi_squared_distribution<double>(dof), 1 - dispersion_bound_level));
}

// Events 2 and 6 in 100 trials each give p = 0.04 and 4 expected events per replication, so chi2
// is 4/4 + 4/4 = 2 with dof 1: dispersion 2.
Dispersion event_dispersion(const EventCounts& c) {
    Dispersion d;
    const double e = c.pooled_events(), n = c.pooled_trials();
    if (!(e > 0) || !(n > 0) || c.events.size() != c.trials.size()) return d;
    const double p = e / n;
    int used = 0;
    for (size_t i = 0; i < c.events.size(); ++i) {
        // A replication without trials would expect 0 events, and the next lines would divide by
        // that.
        if (std::isnan(c.events[i]) || !(c.trials[i] > 0)) continue;
        const double expected = p * c.trials[i];
        d.chi2 += (c.events[i] - expected) * (c.events[i] - expected) / expected;
        ++used;
    }
    d.dof = used > 1 ? used - 1 : 0;
    // One replication shows no spread. chi2 is cleared and events stays 0, so adding this result
    // to a campaign's sum changes nothing.
    if (d.dof == 0) d.chi2 = 0;
    else d.events = e;
    return d;
}

double binomial_upper_bound(double trials, double events, double level) {
    if (!(trials > 0) || !(events >= 0) || events > trials || !(level > 0 && level < 1)) return nan;
    using boost::math::binomial_distribution;
    // Boost takes the risk and not the confidence: level 0.95 is passed as 0.05.
    return binomial_distribution<double>::find_upper_bound_on_p(trials, events, 1 - level);
}

std::pair<double, double> binomial_interval(double trials, double events, double level) {
    if (!(trials > 0) || !(events >= 0) || events > trials || !(level > 0 && level < 1)) return {nan, nan};
    const double tail = (1 - level) / 2;
    // The beta quantiles behind Clopper-Pearson, which take fractional counts.
    using boost::math::beta_distribution;
    // At 0 events, or as many events as trials, one beta parameter would be 0, which the
    // distribution does not allow; the limit is then 0 or 1 itself.
    const double lo = events > 0 ? quantile(beta_distribution<double>(events, trials - events + 1), tail) : 0.0;
    const double hi = events < trials ? quantile(beta_distribution<double>(events + 1, trials - events), 1 - tail)
                                      : 1.0;
    return {lo, hi};
}

PointInterval point_interval(const std::vector<double>& values, double level, const std::optional<EventCounts>& counts,
                             const std::vector<double>* batches, const Dispersion& campaign) {
    PointInterval out;
    out.summary = analysis::summarize(values, level);
    analysis::Summary& s = out.summary;
    out.method = "t";
    if (s.n == 0) return out;  // nothing to say beyond n = 0
    const double events = counts ? counts->pooled_events() : nan, trials = counts ? counts->pooled_trials() : nan;
    // Comes before the single-run branch, so one run without an event also gets a bound.
    if (counts && events == 0 && trials > 0 && s.mean == 0) {
        // Zero events in every replication: the exact bound on the effective trials.
        const double d = larger(campaign.for_interval(), nan);
        s.ci_lo = 0;
        // At level 0.95, 3000 trials give about 0.001; with dispersion 3 they count as 1000 and
        // give about 0.003.
        s.ci_hi = binomial_upper_bound(trials / d, 0, level);
        s.halfwidth = s.ci_hi / 2;
        out.method = "upper bound";
        out.note = fmt::format("no event in {:.0f} trials", trials);
        if (d > 1)
            out.note += fmt::format(
                "; the campaign's events come in clumps (dispersion {:.2g}): {:.0f} effective trials", d, trials / d);
        else out.note += "; taken as independent trials (no point of the campaign saw an event to show their clumping)";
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
    // Batch-means intervals of a probability are clipped here too, but the widening by counts
    // needs two replications.
    if (counts && std::isfinite(s.ci_lo)) {
        double lo = std::max(0.0, s.ci_lo), hi = std::min(1.0, s.ci_hi);
        if (lo != s.ci_lo || hi != s.ci_hi) out.method += ", clipped to [0, 1]";
        if (s.n >= 2 && events > 0 && trials > 0) {
            // Where the counts, clumps accounted for, say less than the spread.
            // The campaign's clumping only where the point's own rests on
            // few effective events.
            const Dispersion own = event_dispersion(*counts);
            const double d = own.well_known() ? own.value() : larger(own.for_interval(), campaign.for_interval());
            // Dividing both counts keeps their ratio and widens the interval: 40 events in 1000
            // trials at dispersion 2 count as 20 in 500.
            const auto [clo, chi] = binomial_interval(trials / d, events / d, level);
            if (clo < lo || chi > hi) {
                lo = std::min(lo, clo);
                hi = std::max(hi, chi);
                out.method = "counts";
                out.note = fmt::format("{:.0f} events in {:.0f} trials, dispersion {:.2g}", events, trials, d);
                // Taking the larger one keeps clipping from making the reported half-width smaller
                // than that of the t interval.
                s.halfwidth = std::max(s.halfwidth, (hi - lo) / 2);
            }
        }
        s.ci_lo = lo;
        s.ci_hi = hi;
    }
    return out;
}

}  // namespace cellsim::campaign
