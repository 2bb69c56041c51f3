/*
 * Scores each candidate cut of a series and picks the best one. mser_curve averages the series
 * into batches and scores all cuts in one backward pass; mser takes the minimum and converts it
 * from batches to observations. An empty curve tells mser that there is too little data.
 */
#include "steady/mser.h"

namespace cellsim::steady {

std::vector<double> mser_curve(const std::vector<double>& y, size_t batch_size, size_t min_left) {
    std::vector<double> out;
    if (batch_size == 0) return out;
    const size_t m = y.size() / batch_size;
    // The second test still matters when min_left is 0.
    if (m < 2 * min_left || m < 2) return out;
    std::vector<double> z(m);
    for (size_t j = 0; j < m; ++j) {
        double s = 0;
        for (size_t i = 0; i < batch_size; ++i) s += y[j * batch_size + i];
        z[j] = s / static_cast<double>(batch_size);
    }
    // From the end: running mean and sum of squared deviations of the tail
    // (Welford's update, stable when the level is large against the spread).
    std::vector<double> stat(m);
    double mean = 0, m2 = 0;
    for (size_t k = 1; k <= m; ++k) {
        const double v = z[m - k];
        const double delta = v - mean;
        mean += delta / static_cast<double>(k);
        m2 += delta * (v - mean);
        // With k batches left, m - k are cut, so the index is d. Means 5, 1, 1 give 32/27, 0, 0.
        stat[m - k] = m2 / (static_cast<double>(k) * static_cast<double>(k));
    }
    const size_t last = m / 2;  // d = 0 .. m / 2
    out.assign(stat.begin(), stat.begin() + static_cast<std::ptrdiff_t>(last + 1));
    return out;
}

MserResult mser(const std::vector<double>& y, size_t batch_size, size_t min_left) {
    MserResult r;
    std::vector<double> curve = mser_curve(y, batch_size, min_left);
    if (curve.empty()) return r;
    r.found = true;
    r.batches = y.size() / batch_size;
    size_t best = 0;
    // The strict comparison keeps the earliest cut on a tie.
    for (size_t d = 1; d < curve.size(); ++d)
        if (curve[d] < curve[best]) best = d;
    r.cut_batches = best;
    r.cut = best * batch_size;
    r.statistic = curve[best];
    r.beyond_half = best == curve.size() - 1;
    return r;
}

}  // namespace cellsim::steady
