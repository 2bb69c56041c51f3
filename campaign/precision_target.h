// A precision target for adaptive replication:
//   --until METRIC:halfwidth<=X      the 95% half-width at most X
//   --until METRIC:relhalfwidth<=X   the half-width at most X * |mean|
// METRIC is a scalar name, "MODULE:SCALAR", or a derived metric's name.
#ifndef CELLSIM_CAMPAIGN_PRECISION_TARGET_H
#define CELLSIM_CAMPAIGN_PRECISION_TARGET_H

#include <string>

#include "analysis/summary_statistics.h"

namespace cellsim::campaign {

struct PrecisionTarget {
    std::string metric;  // as written before the last ':'
    bool relative = false;
    double limit = 0;

    // Throws std::invalid_argument naming the text when malformed.
    static PrecisionTarget parse(const std::string& text);

    // Met when at least two values gave a finite half-width within the limit.
    bool met(const analysis::Summary& s) const;

    // Replications that would likely meet the target, from the current
    // spread: n * (halfwidth / allowed)^2, rounded up.
    int64_t estimated_reps(const analysis::Summary& s) const;

    std::string str() const;
};

}  // namespace cellsim::campaign

#endif
