// Statistics registered by processes (prim_stat_reg) and written during the
// run (prim_stat_write): a running summary, and with vector recording every
// (time, value) pair. End-of-run scalars (prim_stat_scalar_write) are kept
// in write order.
//
// Summary: count, mean and sample standard deviation (Welford's update,
// stable for long runs), min, max, sum, and the time-weighted mean: the
// statistic holds each value from its write until the next one, and the
// mean is taken from the first write to the end of the run. A statistic
// never written has NaN for every quantity but count and sum; the standard
// deviation of a single value is 0.
#ifndef CELLSIM_CORE_STATISTICS_H
#define CELLSIM_CORE_STATISTICS_H

#include <cstdint>
#include <string>
#include <vector>

#include "cellsim/simulation.h"

namespace cellsim::core {

class Statistic {
public:
    Statistic(std::string module, std::string name, int process, bool keep_vector)
        : module_(std::move(module)), name_(std::move(name)), process_(process), keep_vector_(keep_vector) {}

    void write(double now, double value) {
        if (count_ == 0) {
            // After a restart the value held from the warm-up counts.
            if (held_) tw_area_ += last_value_ * (now - last_time_);
            else first_time_ = now;
            min_ = max_ = value;
        } else {
            tw_area_ += last_value_ * (now - last_time_);
            if (value < min_) min_ = value;
            if (value > max_) max_ = value;
        }
        ++count_;
        sum_ += value;
        const double delta = value - mean_;
        mean_ += delta / static_cast<double>(count_);
        m2_ += delta * (value - mean_);
        last_time_ = now;
        last_value_ = value;
        if (keep_vector_) {
            times_.push_back(now);
            values_.push_back(value);
        }
    }

    const std::string& name() const { return name_; }
    int process() const { return process_; }

    // The statistics window opens at `now`: the summary restarts, and a value
    // written before holds on from `now` in the time-weighted mean.
    void restart(double now) {
        held_ = held_ || count_ > 0;
        count_ = 0;
        mean_ = m2_ = min_ = max_ = sum_ = 0;
        tw_area_ = 0;
        first_time_ = last_time_ = now;
    }

    StatisticRecord summary(double end_time) const;
    VectorRecord vector() const { return VectorRecord{module_, name_, times_, values_}; }

private:
    std::string module_, name_;
    int process_;
    bool keep_vector_;
    uint64_t count_ = 0;
    double mean_ = 0, m2_ = 0, min_ = 0, max_ = 0, sum_ = 0;
    double first_time_ = 0, last_time_ = 0, last_value_ = 0, tw_area_ = 0;
    bool held_ = false;  // a value written before the window holds at its start
    std::vector<double> times_, values_;
};

class Statistics {
public:
    explicit Statistics(bool keep_vectors) : keep_vectors_(keep_vectors) {}

    // The statistic `name` of `process` (registered once; a second
    // registration of the same name returns the same index).
    int reg(int process, const std::string& module, const char* name);
    Statistic* at(int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < stats_.size() ? &stats_[index] : nullptr;
    }

    void scalar(const std::string& module, const char* name, double value, bool kernel) {
        scalars_.push_back(ScalarRecord{module, name, value, kernel});
    }

    const std::vector<Statistic>& all() const { return stats_; }
    void restart(double now) {
        for (Statistic& s : stats_) s.restart(now);
    }
    std::vector<ScalarRecord>& scalars() { return scalars_; }

private:
    bool keep_vectors_;
    std::vector<Statistic> stats_;  // registration order
    std::vector<ScalarRecord> scalars_;
};

}  // namespace cellsim::core

#endif
