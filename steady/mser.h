// MSER-5 (White 1997): where the start-up transient of an output series
// ends. The series y_1..y_n is cut into batches of 5 (the last partial
// batch dropped), giving batch means z_1..z_m; truncating d batches leaves
//
//   MSER(d) = sum_{j>d} (z_j - mean_{j>d} z)^2 / (m - d)^2
//
// (the squared standard error of the truncated mean, up to a constant),
// and the truncation point is the d that minimises it. Hoad, Robinson and
// Davies (2010) found it the most reliable automatic warm-up rule; a point
// in the second half of the series means the run is too short to tell.
//
// d is searched over the first half of the batches: near the end MSER(d)
// rests on a few batches and a chance lull there would win (the known end
// effect). A minimum at the half-way mark itself means the curve is still
// falling there: the transient takes more than half the run. Fewer than
// 2 x min_left batches are too few to say anything.
#ifndef CELLSIM_STEADY_MSER_H
#define CELLSIM_STEADY_MSER_H

#include <cstddef>
#include <vector>

namespace cellsim::steady {

struct MserResult {
    bool found = false;        // false: fewer than 2 * min_left batches
    size_t batches = 0;        // m
    size_t cut_batches = 0;    // d*
    size_t cut = 0;            // observations truncated: batch_size * d*
    double statistic = 0;      // MSER(d*)
    bool beyond_half = false;  // d* = m / 2: still falling at half the run, too short to say
};

inline constexpr size_t mser_batch_size = 5;
inline constexpr size_t mser_min_left = 10;

MserResult mser(const std::vector<double>& y, size_t batch_size = mser_batch_size, size_t min_left = mser_min_left);

// MSER(d) for every d searched, for tests and plots.
std::vector<double> mser_curve(const std::vector<double>& y, size_t batch_size = mser_batch_size,
                               size_t min_left = mser_min_left);

}  // namespace cellsim::steady

#endif
