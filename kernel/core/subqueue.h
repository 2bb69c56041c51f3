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
    }
    KernelPacket* remove(size_t i, double now) {
        account(now);
        KernelPacket* pk = packets_[i];
        packets_.erase(packets_.begin() + static_cast<std::ptrdiff_t>(i));
        return pk;
    }

    size_t peak() const { return peak_; }

    // Packets inserted, and those taken out again within the event that
    // inserted them (for a cell controller: the calls its admission test
    // refused, new or handed over). Counted from the window's start.
    void count_insert() { ++inserted_; }
    void count_removed_at_once() { ++removed_at_once_; }
    uint64_t inserted() const { return inserted_; }
    uint64_t removed_at_once() const { return removed_at_once_; }
    // Mean number of packets held over [start, now], start the warm-up (0
    // without one).
    double time_average(double now) const {
        if (!(now > start_)) return static_cast<double>(packets_.size());
        return (area_ + static_cast<double>(packets_.size()) * (now - since_)) / (now - start_);
    }
    // The statistics window opens: occupancy is counted from `now` on.
    void restart(double now) {
        area_ = 0;
        since_ = start_ = now;
        peak_ = packets_.size();
        inserted_ = removed_at_once_ = 0;
    }

private:
    void account(double now) {
        area_ += static_cast<double>(packets_.size()) * (now - since_);
        since_ = now;
    }

    std::vector<KernelPacket*> packets_;
    size_t peak_ = 0;
    double area_ = 0;
    double since_ = 0;
    double start_ = 0;
    uint64_t inserted_ = 0, removed_at_once_ = 0;
};

}  // namespace cellsim::core

#endif
