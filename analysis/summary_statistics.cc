/*
 * Reduces a list of values to mean, spread and Student-t interval in one pass, with separate exits
 * for no values, infinite values and a single value.
 */
#include "analysis/summary_statistics.h"

#include <cmath>
#include <limits>

#include <boost/math/distributions/students_t.hpp>

namespace cellsim::analysis {

double student_t_quantile(double q, double dof) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Written as negated comparisons so that a NaN argument is rejected too.
    if (!(dof >= 1) || !(q > 0 && q < 1)) return nan;
    boost::math::students_t dist(dof);
    return boost::math::quantile(dist, q);
}

Summary summarize(const std::vector<double>& values, double confidence) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Summary s;
    double mean = 0, m2 = 0;
    bool infinite = false;
    double inf_sum = 0;
    for (double v : values) {
        if (std::isnan(v)) continue;
        ++s.n;
        if (std::isinf(v)) {
            infinite = true;
            inf_sum += v;  // +inf and -inf together give NaN, as they should
            continue;
        }
        double delta = v - mean;
        // After an infinity, s.n runs ahead of the values the mean has seen; the infinite branch
        // below discards mean and m2, so this does not show.
        mean += delta / static_cast<double>(s.n);
        m2 += delta * (v - mean);
    }
    if (s.n == 0) {
        s.mean = s.stddev = s.halfwidth = s.ci_lo = s.ci_hi = nan;
        return s;
    }
    if (infinite) {
        s.mean = s.ci_lo = s.ci_hi = inf_sum;
        s.stddev = s.halfwidth = nan;
        return s;
    }
    s.mean = mean;
    if (s.n < 2) {
        s.stddev = s.halfwidth = s.ci_lo = s.ci_hi = nan;
        return s;
    }
    double n = static_cast<double>(s.n);
    s.stddev = std::sqrt(m2 / (n - 1));
    // A two-sided 0.95 interval needs the 0.975 quantile. Values 1, 2, 3 give stddev 1, t about
    // 4.30 and halfwidth about 2.48.
    double t = student_t_quantile(0.5 + confidence / 2, n - 1);
    s.halfwidth = t * s.stddev / std::sqrt(n);
    s.ci_lo = s.mean - s.halfwidth;
    s.ci_hi = s.mean + s.halfwidth;
    return s;
}

}  // namespace cellsim::analysis
