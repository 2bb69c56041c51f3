// The interval `results`, `export` and `--until` give a metric at one
// parameter point, at a chosen confidence level:
//
// - two or more replications: Student-t over the replications' values;
//   for a probability (a metric declared { events, trials }), clipped to
//   [0, 1];
// - a probability whose every replication saw no event (zero drops): the
//   exact one-sided binomial upper bound from the pooled trials
//   (Clopper-Pearson, 1 - (1 - level)^(1/trials) for zero events), from 0,
//   instead of an interval of width 0;
// - one replication: batch means over its window when the run kept them,
//   with the lag-1 correlation check; else no interval, and why.
#ifndef CELLSIM_CAMPAIGN_POINT_INTERVAL_H
#define CELLSIM_CAMPAIGN_POINT_INTERVAL_H

#include <optional>
#include <string>
#include <vector>

#include "analysis/summary_statistics.h"

namespace cellsim::campaign {

// Sums over a point's replications of a probability's counts.
struct PooledCounts {
    double events = 0;
    double trials = 0;
};

struct PointInterval {
    analysis::Summary summary;  // n, mean, stddev; ci_lo, ci_hi and halfwidth as reported
    std::string method;         // "t", "t, clipped to [0, 1]", "upper bound", "batch means", "none"
    std::string note;           // why there is none, or a warning about it
};

// The one-sided upper confidence bound on a binomial probability after
// `events` in `trials` (Boost.Math's Clopper-Pearson bound). NaN when
// trials is not positive.
double binomial_upper_bound(double trials, double events, double level);

// `counts` only for a probability; `batches` the one run's batch values.
PointInterval point_interval(const std::vector<double>& values, double level,
                             const std::optional<PooledCounts>& counts = std::nullopt,
                             const std::vector<double>* batches = nullptr);

}  // namespace cellsim::campaign

#endif
