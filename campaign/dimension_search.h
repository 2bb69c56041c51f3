// The search of `cellsim dimension`: the largest value of one numeric
// parameter at which a target "METRIC<=VALUE" (or ">=") holds, with a
// confidence interval on that value.
//
// Method: a sequential design on the replications. Each stage evaluates
// three points c - d, c, c + d with R replications each; replication k of
// every point runs with the same seed (common random numbers). Per
// replication, the target's slack (VALUE - metric for "<=", metric - VALUE
// for ">=") is fitted by a straight line over the three points; the fit is
// linear in the data, so the fit of the mean curve is the mean of the
// replications' fits, and the replications' (intercept, slope) pairs are
// independent and identically distributed whatever the correlation the
// common seeds make between points. The root is where the mean line
// crosses zero; its interval inverts the line's pointwise Student-t band
// (Fieller's interval for a ratio of means): the parameter values at which
// zero lies inside the band. The next stage centres the design on the
// root, narrows d towards 2 H (a local line: curvature biases the root by
// about curvature x d^2 / slope), and adds replications by the ratio of
// the squared half-widths, until the half-width is at most H with d at
// most 2 H.
//
// Assumptions: the metric rises (for "<=", falls for ">=") with the
// parameter over the range, and is a steady-state metric counted after a
// warm-up. Failures end the search with a status of its own: the target
// clearly fails at the range's low end (met nowhere) or clearly holds at
// its high end (met everywhere), the slope has the wrong sign beyond its
// interval (not monotone), or the precision is not reached within the
// replication and stage limits.
#ifndef CELLSIM_CAMPAIGN_DIMENSION_SEARCH_H
#define CELLSIM_CAMPAIGN_DIMENSION_SEARCH_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cellsim::campaign {

// "METRIC<=VALUE" or "METRIC>=VALUE".
struct DimensionTarget {
    std::string metric;
    bool at_most = true;  // "<="
    double bound = 0;
    // Throws std::invalid_argument naming the text when malformed.
    static DimensionTarget parse(const std::string& text);
    std::string str() const;
};

// Values of one target's metric at parameter values `xs`, replications 0 ..
// reps - 1 of each, as [point][replication]. Replication k of every point
// must run with the same seed.
using DimensionEvaluator = std::function<std::vector<std::vector<double>>(const std::vector<double>& xs, int64_t reps)>;

struct DimensionSearchOptions {
    double lo = 0, hi = 0;  // the range
    double precision = 0;   // H: the root's half-width at most this
    double level = 0.95;
    std::optional<double> start;  // the theory's root, when there is one
    int64_t start_reps = 10;
    int64_t max_reps = 400;  // per point
    int max_stages = 20;
};

enum class DimensionStatus { Found, MetNowhere, MetEverywhere, NotMonotone, NotConverged };

struct DimensionStage {
    std::vector<double> xs;
    int64_t reps = 0;
    std::vector<double> mean;            // of the metric, per point
    double root = 0, low = 0, high = 0;  // NaN where the band gives no bounded interval
};

// Called after each stage, for progress lines.
using DimensionStageCallback = std::function<void(const DimensionStage&)>;

struct DimensionResult {
    DimensionStatus status = DimensionStatus::NotConverged;
    double root = 0, low = 0, high = 0;  // NaN unless the last stage gave an interval
    std::string message;                 // why the search stopped, for people (empty when found)
    std::vector<DimensionStage> stages;
};

// The per-replication line fit and its inversion, for one design: `values`
// as [point][replication] of the slack (falling through zero at the root).
// Returns {root, low, high}; low and high NaN when zero's set is not a
// bounded interval (the slope not clearly away from zero).
struct RootInterval {
    double root = 0, low = 0, high = 0;
    double slope = 0, slope_halfwidth = 0;  // of the mean line, at `level`
};
RootInterval line_root(const std::vector<double>& xs, const std::vector<std::vector<double>>& slack, double level);

// Runs the search. The evaluator may throw to stop it (an interrupt, a
// failed run); the exception passes through.
DimensionResult dimension_search(const DimensionTarget& target, const DimensionSearchOptions& opt,
                                 const DimensionEvaluator& evaluate, const DimensionStageCallback& on_stage = {});

}  // namespace cellsim::campaign

#endif
