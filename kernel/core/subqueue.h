// One subqueue of a queue module: an ordered list of packets with an
// optional capacity, and its occupancy over time (time-averaged and peak).
//
// Packets are kept in a vector: access by position is O(1), insertion at
// the tail amortised O(1), removal at position i O(n - i). Subqueues hold
// the calls of one cell, a few dozen at most, so shifting is cheaper than
// any linked structure.
#ifndef CELLSIM_CORE_SUBQUEUE_H
#define CELLSIM_CORE_SUBQUEUE_H

#include <cstdint>
#include <vector>

namespace cellsim::core {

struct KernelPacket;

class Subqueue {
public:
    size_t size() const { return packets_.size(); }
    KernelPacket* at(size_t i) const { return packets_[i]; }

    // `pos` in [0, size()]; the caller checks range and capacity.
    void insert(size_t pos, KernelPacket* pk, double now) {
        account(now);
        packets_.insert(packets_.begin() + static_cast<std::ptrdiff_t>(pos), pk);
        if (packets_.size() > peak_) peak_ = packets_.size();
        if (packets_.size() > window_.peak) window_.peak = packets_.size();
    }
    KernelPacket* remove(size_t i, double now) {
        account(now);
        KernelPacket* pk = packets_[i];
        packets_.erase(packets_.begin() + static_cast<std::ptrdiff_t>(i));
        return pk;
    }

    // Over the whole run, and over the statistics window (from the warm-up;
    // the whole run while no window has opened). The whole run's figures
    // are computed exactly as in a run without a warm-up, bit for bit.
    size_t peak() const { return peak_; }
    size_t window_peak() const { return window_open_ ? window_.peak : peak_; }

    // Packets inserted, and those taken out again within the event that
    // inserted them (for a cell controller: the calls its admission test
    // refused, new or handed over).
    void count_insert() { ++inserted_; }
    void count_removed_at_once() { ++removed_at_once_; }
    uint64_t inserted() const { return inserted_; }
    uint64_t removed_at_once() const { return removed_at_once_; }
    uint64_t window_inserted() const { return inserted_ - window_.inserted_before; }
    uint64_t window_removed_at_once() const { return removed_at_once_ - window_.removed_before; }

    // Mean number of packets held over [0, now], and over [warm-up, now].
    double time_average(double now) const { return average(area_, since_, 0.0, now); }
    double window_time_average(double now) const {
        return window_open_ ? average(window_.area, window_.since, window_.start, now) : time_average(now);
    }

    // The statistics window opens: its occupancy is counted from `now` on.
    void open_window(double now) {
        window_open_ = true;
        window_.area = 0;
        window_.since = window_.start = now;
        window_.peak = packets_.size();
        window_.inserted_before = inserted_;
        window_.removed_before = removed_at_once_;
    }

private:
    double average(double area, double since, double start, double now) const {
        if (!(now > start)) return static_cast<double>(packets_.size());
        return (area + static_cast<double>(packets_.size()) * (now - since)) / (now - start);
    }
    // The whole run's area and the window's are kept apart (not one as the
    // other's difference) so that each sums the same terms as a run that
    // starts where it starts.
    void account(double now) {
        const double held = static_cast<double>(packets_.size());
        area_ += held * (now - since_);
        since_ = now;
        if (window_open_) {
            window_.area += held * (now - window_.since);
            window_.since = now;
        }
    }

    struct Window {
        double area = 0, since = 0, start = 0;
        size_t peak = 0;
        uint64_t inserted_before = 0, removed_before = 0;
    };

    std::vector<KernelPacket*> packets_;
    size_t peak_ = 0;
    double area_ = 0;
    double since_ = 0;
    uint64_t inserted_ = 0, removed_at_once_ = 0;
    bool window_open_ = false;
    Window window_;
};

}  // namespace cellsim::core

#endif
