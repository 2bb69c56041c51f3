/*
 * Turns a statistic's running figures into its end-of-run record, and hands out indices for
 * registered statistics.
 */
#include "core/statistics.h"

#include <cmath>
#include <limits>

namespace cellsim::core {

StatisticRecord Statistic::summary(double end_time) const {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    StatisticRecord r;
    r.module = module_;
    r.name = name_;
    r.count = count_;
    r.sum = sum_;
    if (count_ == 0) {
        r.mean = r.stddev = r.min = r.max = r.time_weighted_mean = nan;
        if (held_) r.time_weighted_mean = last_value_;  // held through the whole window
        return r;
    }
    r.mean = mean_;
    r.stddev = count_ > 1 ? std::sqrt(m2_ / static_cast<double>(count_ - 1)) : 0.0;
    r.min = min_;
    r.max = max_;
    const double span = end_time - first_time_;
    if (span > 0) {
        // The last value holds until end_time. With 2 written at 0, 4 at 6 and the end at 10, the
        // area is 12 + 16 = 28 and the mean 2.8.
        const double area = tw_area_ + last_value_ * (end_time - last_time_);
        r.time_weighted_mean = area / span;
    } else {
        r.time_weighted_mean = last_value_;  // every write at the last instant
    }
    return r;
}

int Statistics::reg(int process, const std::string& module, const char* name) {
    for (size_t i = 0; i < stats_.size(); ++i)
        if (stats_[i].process() == process && stats_[i].name() == name) return static_cast<int>(i);
    // Growing the vector may move its elements, so a pointer from at() may not outlive a
    // registration; the index does.
    stats_.emplace_back(module, name, process, keep_vectors_);
    return static_cast<int>(stats_.size() - 1);
}

}  // namespace cellsim::core
