/*
 * Splits a range of series rows into equal batches and, from one metric value per batch, builds a
 * confidence interval through summarize. The interval is flagged as correlated when neighbouring
 * batch values move together more than lag1_limit allows.
 */
#include "analysis/batch_means.h"

#include <cmath>
#include <limits>

#include "analysis/summary_statistics.h"

namespace cellsim::analysis {

std::vector<size_t> batch_boundaries(size_t first, size_t last, size_t batches) {
    if (batches == 0 || last <= first || last - first < batches) return {};
    const size_t length = (last - first) / batches;
    // The division leaves fewer than `batches` rows over, and counting back from last skips them
    // at the front. Rows 3 to 50 in 5 batches give length 9, start 5 and boundaries 5, 14, 23, 32,
    // 41, 50.
    const size_t start = last - length * batches;
    std::vector<size_t> out;
    for (size_t b = 0; b <= batches; ++b) out.push_back(start + b * length);
    return out;
}

double lag1_correlation(const std::vector<double>& x) {
    const size_t n = x.size();
    if (n < 3) return std::numeric_limits<double>::quiet_NaN();
    double mean = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        den += (x[i] - mean) * (x[i] - mean);
        if (i + 1 < n) num += (x[i] - mean) * (x[i + 1] - mean);
    }
    return den > 0 ? num / den : std::numeric_limits<double>::quiet_NaN();
}

double lag1_limit(size_t batches) { return 1.645 / std::sqrt(static_cast<double>(batches)); }

BatchInterval batch_interval(const std::vector<double>& values, double level) {
    BatchInterval b;
    const analysis::Summary s = summarize(values, level);
    b.batches = static_cast<size_t>(s.n);
    b.mean = s.mean;
    b.halfwidth = s.halfwidth;
    b.lo = s.ci_lo;
    b.hi = s.ci_hi;
    b.lag1 = lag1_correlation(values);
    // A NaN lag1 (under 3 values, no spread, or a NaN among them) compares false, so correlated
    // then means "not shown", not "tested and independent".
    b.correlated = b.lag1 > lag1_limit(b.batches);
    return b;
}

}  // namespace cellsim::analysis
