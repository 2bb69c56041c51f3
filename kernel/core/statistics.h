// Statistics registered by processes (prim_stat_reg) and written during the
// run (prim_stat_write): a running summary, and with vector recording every
// (time, value) pair. End-of-run scalars (prim_stat_scalar_write) are kept
// in write order.
//
// Summary: count, mean and sample standard deviation (Welford's update,
// stable for long runs), min, max, sum, and the time-weighted mean: the
// statistic holds each value from its write until the next one, and the
// mean is taken from the first write to the end of the run. A second
// summary covers the statistics window (from the warm-up). A statistic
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
        whole_.add(now, value);
        if (window_open_) window_.add(now, value);
        if (keep_vector_) {
            times_.push_back(now);
            values_.push_back(value);
        }
    }

    const std::string& name() const { return name_; }
    int process() const { return process_; }

    // The statistics window opens at `now`: its summary starts, and a value
    // written before holds on from `now` in its time-weighted mean. The
    // whole run's summary goes on untouched.
    void open_window(double now) {
        window_open_ = true;
        window_ = Summary{};
        window_.held = whole_.held || whole_.count > 0;
        window_.last_value = whole_.last_value;
        window_.first_time = window_.last_time = now;
    }

    // Over the whole run, and over the window ("<name> (window)"; the whole
    // run while no window has opened).
    StatisticRecord summary(double end_time) const { return record(whole_, name_, end_time); }
    StatisticRecord window_summary(double end_time) const {
        return record(window_open_ ? window_ : whole_, name_ + " (window)", end_time);
    }
    VectorRecord vector() const { return VectorRecord{module_, name_, times_, values_}; }

private:
    struct Summary {
        uint64_t count = 0;
        double mean = 0, m2 = 0, min = 0, max = 0, sum = 0;
        double first_time = 0, last_time = 0, last_value = 0, tw_area = 0;
        bool held = false;  // a value written before the window holds at its start

        void add(double now, double value) {
            if (count == 0) {
                if (held) tw_area += last_value * (now - last_time);
                else first_time = now;
                min = max = value;
            } else {
                tw_area += last_value * (now - last_time);
                if (value < min) min = value;
                if (value > max) max = value;
            }
            ++count;
            sum += value;
            const double delta = value - mean;
            mean += delta / static_cast<double>(count);
            m2 += delta * (value - mean);
            last_time = now;
            last_value = value;
        }
    };
    StatisticRecord record(const Summary& s, const std::string& name, double end_time) const;

    std::string module_, name_;
    int process_;
    bool keep_vector_;
    bool window_open_ = false;
    Summary whole_, window_;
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
    void open_window(double now) {
        for (Statistic& s : stats_) s.open_window(now);
    }
    std::vector<ScalarRecord>& scalars() { return scalars_; }

private:
    bool keep_vectors_;
    std::vector<Statistic> stats_;  // registration order
    std::vector<ScalarRecord> scalars_;
};

}  // namespace cellsim::core

#endif
