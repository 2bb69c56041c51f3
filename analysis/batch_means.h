// Batch means over one long run's window: the window's sample intervals
// cut into `batches` equal batches (the remainder dropped at its start, so
// the last batch ends at the run's end), a metric computed in each batch,
// and a Student-t interval over the batch values with a check of their
// lag-1 correlation: batches too short to be nearly independent make the
// interval too narrow, and the check says so.
#ifndef CELLSIM_ANALYSIS_BATCH_MEANS_H
#define CELLSIM_ANALYSIS_BATCH_MEANS_H

#include <cstddef>
#include <vector>

namespace cellsim::analysis {

inline constexpr size_t default_batches = 20;

// Rows [first, last] of a series cut into `batches` runs of equal length:
// the row indices of the batch boundaries (batches + 1 of them), or none
// when there are fewer intervals than batches.
std::vector<size_t> batch_boundaries(size_t first, size_t last, size_t batches = default_batches);

// Sample lag-1 autocorrelation: sum (x_i - m)(x_{i+1} - m) / sum (x_i - m)^2;
// NaN for fewer than 3 values or no spread.
double lag1_correlation(const std::vector<double>& x);

// The largest lag-1 correlation accepted for b batch means: 1.645 / sqrt(b),
// a one-sided 5 % test that the true correlation is 0 (0.37 for 20 batches).
double lag1_limit(size_t batches);

struct BatchInterval {
    size_t batches = 0;
    double mean = 0, halfwidth = 0, lo = 0, hi = 0;
    double lag1 = 0;
    bool correlated = false;  // lag1 > lag1_limit(batches)
};
BatchInterval batch_interval(const std::vector<double>& values, double level);

}  // namespace cellsim::analysis

#endif
