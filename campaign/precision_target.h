// Precision targets of adaptive replication:
//   --until METRIC:halfwidth<=X      the half-width at most X
//   --until METRIC:relhalfwidth<=X   the half-width at most X * |mean|
// METRIC is a scalar name, "MODULE:SCALAR", or a derived metric's name;
// X is a positive number. Several targets must all hold.
//
// A point is judged only from `min_reps` replications on. Stopping as soon
// as an interval first looks narrow enough favours the replications whose
// spread happens to look small, and from few replications that makes the
// interval miss its level: the first look needs enough replications for
// the spread to be known well. The default is the smallest minimum whose
// measured coverage (bench/intervals, a loss system without handovers
// against its product-form value) stays in the binomial range of the
// nominal level.
#ifndef CELLSIM_CAMPAIGN_PRECISION_TARGET_H
#define CELLSIM_CAMPAIGN_PRECISION_TARGET_H

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/summary_statistics.h"

namespace cellsim::campaign {

inline constexpr int64_t default_min_reps = 10;

struct PrecisionTarget {
    std::string metric;  // as written before the last ':'
    bool relative = false;
    double limit = 0;

    // Throws std::invalid_argument naming the text when malformed or when
    // the limit is not a positive number.
    static PrecisionTarget parse(const std::string& text);

    // Met when at least `min_reps` (and 2) values gave a finite half-width
    // within the limit.
    bool met(const analysis::Summary& s, int64_t min_reps = default_min_reps) const;

    // Replications that would likely meet the target, from the current
    // spread: n * (halfwidth / allowed)^2, rounded up.
    int64_t estimated_reps(const analysis::Summary& s) const;

    std::string str() const;
};

// Whether every target is met; `summaries` parallel to `targets`.
bool all_met(const std::vector<PrecisionTarget>& targets, const std::vector<analysis::Summary>& summaries,
             int64_t min_reps);

// The replications a point runs next after `reps` when its targets are not
// all met: the most any unmet target estimates, at least one more and at
// most twice as many, and never beyond `max_reps`. Returns `reps` when the
// point is done (all met, or `max_reps` reached).
int64_t next_replications(const std::vector<PrecisionTarget>& targets, const std::vector<analysis::Summary>& summaries,
                          int64_t reps, int64_t min_reps, int64_t max_reps);

}  // namespace cellsim::campaign

#endif
