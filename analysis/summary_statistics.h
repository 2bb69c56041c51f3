// Summary statistics of a list of values (a point's replications, a run's
// batch means): mean, sample standard deviation and the Student-t
// confidence interval of the mean.
//
// NaN values (a ratio with a zero denominator in some run) are left out and
// do not count in n; infinities are kept and make the mean infinite.
#ifndef CELLSIM_ANALYSIS_SUMMARY_STATISTICS_H
#define CELLSIM_ANALYSIS_SUMMARY_STATISTICS_H

#include <cstdint>
#include <vector>

namespace cellsim::analysis {

// The q-quantile of Student's t distribution with `dof` degrees of freedom
// (Boost.Math). dof < 1 or q outside (0, 1): NaN.
double student_t_quantile(double q, double dof);

struct Summary {
    int64_t n = 0;         // values that are not NaN
    double mean = 0;       // NaN when n = 0
    double stddev = 0;     // sample (n - 1) standard deviation; NaN when n < 2
    double halfwidth = 0;  // t(0.975, n-1) * stddev / sqrt(n); NaN when n < 2
    double ci_lo = 0, ci_hi = 0;
};

// Welford's update, so long campaigns of nearly equal values lose no digits.
Summary summarize(const std::vector<double>& values, double confidence = 0.95);

}  // namespace cellsim::analysis

#endif
