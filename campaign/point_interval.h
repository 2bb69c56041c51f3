// The interval `results`, `export` and `--until` give a metric at one
// parameter point, at a chosen confidence level:
//
// - two or more replications: Student-t over the replications' values;
//   for a probability (a metric declared { events, trials }), clipped to
//   [0, 1] and widened where the interval from its counts reaches further;
// - a probability's interval from its counts: Clopper-Pearson on the
//   pooled events and trials, both divided by the events' dispersion (the
//   variance of the replications' event counts over the variance
//   independent trials would give). Refusals come in clumps (a full cell
//   refuses every call until one leaves), so fewer, larger clumps carry
//   the information of fewer independent trials; with few events the
//   replications' spread alone says too little, and the t interval is
//   often far too narrow;
// - a probability whose every replication saw no event (zero drops): the
//   exact one-sided binomial upper bound (Clopper-Pearson, 1 - (1 -
//   level)^(1/trials) for zero events) on the effective trials, from 0;
//   with no event the point itself cannot show the clumping, so the
//   dispersion comes from the other points of the campaign (`results`,
//   `export`) when they saw events. A dispersion measured on fewer than 30
//   effective events is taken at its 75 % upper confidence bound, and a
//   point's so measured at least at the campaign's;
// - one replication: batch means over its window when the run kept them,
//   with the lag-1 correlation check; else no interval, and why.
#ifndef CELLSIM_CAMPAIGN_POINT_INTERVAL_H
#define CELLSIM_CAMPAIGN_POINT_INTERVAL_H

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/summary_statistics.h"

namespace cellsim::campaign {

// A probability's counts, one per replication (parallel to its values).
struct EventCounts {
    std::vector<double> events, trials;
    double pooled_events() const;
    double pooled_trials() const;
};

// The Pearson statistic of the replications' event counts against the
// pooled probability, sum (e_i - p n_i)^2 / (p n_i), and its degrees of
// freedom (replications - 1); dof 0 without an event or with one
// replication. chi2 / dof is the dispersion: 1 for independent trials.
struct Dispersion {
    double chi2 = 0, dof = 0;
    double events = 0;  // over the replications it was measured on
    void add(const Dispersion& d) {
        chi2 += d.chi2;
        dof += d.dof;
        events += d.events;
    }
    // At least 1 (trials cannot be more than independent); NaN when dof is 0.
    double value() const;
    // The value used for an interval: from few effective events (events
    // over the dispersion) the dispersion is itself uncertain, and is taken
    // at its one-sided upper confidence bound, chi2 / chi2-quantile.
    double for_interval() const;
    // Measured on enough effective events to be taken as it is.
    bool well_known() const;
};
Dispersion event_dispersion(const EventCounts& c);

struct PointInterval {
    analysis::Summary summary;  // n, mean, stddev; ci_lo, ci_hi and halfwidth as reported
    std::string method;         // "t", "t, clipped to [0, 1]", "counts", "upper bound", "batch means", "none"
    std::string note;           // why there is none, or a warning about it
};

// The one-sided upper confidence bound on a binomial probability after
// `events` in `trials` (Boost.Math's Clopper-Pearson bound). NaN when
// trials is not positive.
double binomial_upper_bound(double trials, double events, double level);

// The two-sided Clopper-Pearson interval at `level` (events and trials may
// be fractional: effective counts). {NaN, NaN} when trials is not positive.
std::pair<double, double> binomial_interval(double trials, double events, double level);

// `counts` only for a probability; `batches` the one run's batch values;
// `campaign` the clumping measured over the campaign's points (the sum of
// their event_dispersion), used where it exceeds the point's own and the
// point's rests on few effective events, or the point saw none.
PointInterval point_interval(const std::vector<double>& values, double level,
                             const std::optional<EventCounts>& counts = std::nullopt,
                             const std::vector<double>* batches = nullptr, const Dispersion& campaign = {});

}  // namespace cellsim::campaign

#endif
