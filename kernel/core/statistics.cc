/*
 * Turns a statistic's running summary into its end-of-run record, and gives each pair of process
 * and name one index.
 */
#include "core/statistics.h"

#include <cmath>
#include <limits>

namespace cellsim::core {

StatisticRecord Statistic::record(const Summary& s, const std::string& name, double end_time) const {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    StatisticRecord r;
    r.module = module_;
    r.name = name;
    r.count = s.count;
    r.sum = s.sum;
    if (s.count == 0) {
        r.mean = r.stddev = r.min = r.max = r.time_weighted_mean = nan;
        if (s.held) r.time_weighted_mean = s.last_value;  // held through the whole window
        return r;
    }
    r.mean = s.mean;
    r.stddev = s.count > 1 ? std::sqrt(s.m2 / static_cast<double>(s.count - 1)) : 0.0;
    r.min = s.min;
    r.max = s.max;
    const double span = end_time - s.first_time;
    if (span > 0) {
        // tw_area stops at the last write, so the last value's hold up to end_time is added: 2 at
        // time 0 and 6 at time 3, ending at 4, give (6 + 6) / 4 = 3.
        const double area = s.tw_area + s.last_value * (end_time - s.last_time);
        r.time_weighted_mean = area / span;
    } else {
        r.time_weighted_mean = s.last_value;  // every write at the last instant
    }
    return r;
}

int Statistics::reg(int process, const std::string& module, const char* name) {
    for (size_t i = 0; i < stats_.size(); ++i)
        if (stats_[i].process() == process && stats_[i].name() == name) return static_cast<int>(i);
    // Growth may move the elements, so a pointer from at() can dangle after this; the index stays
    // valid.
    stats_.emplace_back(module, name, process, keep_vectors_);
    return static_cast<int>(stats_.size() - 1);
}

}  // namespace cellsim::core
