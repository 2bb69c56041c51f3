#include "core/heap_event_set.h"

#include <algorithm>

namespace cellsim::core {

HeapEventSet::HeapEventSet(EventSetLimits limits)
    : sequence_limit_(std::min(limits.sequence, EventSetLimits::max_sequence)),
      last_generation_(limits.generation | 1) {
    heap_.reserve(1024 + pad);
    heap_.resize(pad);
    slots_.reserve(1024);
}

bool HeapEventSet::cancel(EventHandle h) {
    if (!valid(h)) return false;
    release(static_cast<uint32_t>(h.slot));
    // The heap entry stays as a tombstone; compact when they dominate.
    if (size() > 1024 && size() > 2 * live_ + 16) compact();
    return true;
}

bool HeapEventSet::pop(double limit, double& time, EventPayload& payload) {
    if (now_head_ < now_.size()) [[unlikely]]
        return pop_with_current(limit, time, payload);
    while (size() > 0) {
        const Entry top = entries()[0];
        if (!live(top)) {  // a cancelled event's tombstone
            pop_entry();
            continue;
        }
        const double t = key_time(top.time_key);
        if (!(t <= limit)) return false;
        time = t;
        payload = slots_[top.slot()].payload();
        release(top.slot());
        pop_entry();
        prefetch_next();
        now_key_ = top.time_key;
        popped_ = true;
        return true;
    }
    return false;
}

// Events wait at the current time: the earlier of the queue's head and
// the heap's root.
bool HeapEventSet::pop_with_current(double limit, double& time, EventPayload& payload) {
    for (;;) {
        while (now_head_ < now_.size() && !live(now_[now_head_])) ++now_head_;
        if (now_head_ == now_.size()) {
            now_.clear();
            now_head_ = 0;
            return pop(limit, time, payload);
        }
        if (size() > 0 && !live(entries()[0])) {
            pop_entry();
            continue;
        }
        const Entry head = now_[now_head_];
        if (size() > 0 && before(entries()[0], head)) {
            const Entry top = entries()[0];
            const double t = key_time(top.time_key);
            if (!(t <= limit)) return false;
            time = t;
            payload = slots_[top.slot()].payload();
            release(top.slot());
            pop_entry();
            now_key_ = top.time_key;
            return true;
        }
        const double t = key_time(head.time_key);
        if (!(t <= limit)) return false;
        time = t;
        payload = slots_[head.slot()].payload();
        release(head.slot());
        if (++now_head_ == now_.size()) {
            now_.clear();
            now_head_ = 0;
        }
        return true;
    }
}

// The payloads of the next events are likely cache misses: start loading
// them while the caller runs this one. The next event is the root; the one
// after it is most often among the root's children, whose entries are in
// one line already read by the pop.
void HeapEventSet::prefetch_next() const {
    const Entry* h = heap_.data() + pad;
    const size_t n = size();
    const size_t last = std::min<size_t>(n, 5);
    for (size_t i = 0; i < last; ++i) __builtin_prefetch(&slots_[h[i].slot()]);
}

void HeapEventSet::release(uint32_t slot) {
    Slot& s = slots_[slot];
    --live_;
    // Even: free. At its last generation the slot is retired (even too,
    // and on no free list), so its handles never come back.
    if (s.generation++ == last_generation_) [[unlikely]]
        return;
    s.process = free_head_;
    free_head_ = static_cast<int32_t>(slot);
}

// Sift with a hole rather than swaps: one entry copy per level. A new
// event is usually later than most pending ones, so this rarely climbs.
void HeapEventSet::push_entry(Entry e) {
    heap_.push_back(e);
    Entry* h = entries();
    size_t i = size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!before(e, h[parent])) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = e;
}

void HeapEventSet::pop_entry() {
    const Entry last = heap_.back();
    heap_.pop_back();
    if (size() > 0) sift_down(0, last);
}

// Moves the hole at i down to where e belongs. A full child group (all but
// the last) gives its smallest in two rounds of pairs; the selects compile
// to conditional moves. In a heap larger than the first-level cache each
// level also starts loading the child groups of all four children (four
// adjacent lines), one of which the next level reads: those loads are the
// misses that chain level after level.
void HeapEventSet::sift_down(size_t i, Entry e) {
    Entry* h = entries();
    const size_t n = size();
    const bool prefetch = n >= prefetch_from;
    for (;;) {
        const size_t c = 4 * i + 1;
        size_t best;
        if (c + 3 < n) {
            if (const size_t g = 4 * c + 1; prefetch && g + 12 < n) {
                __builtin_prefetch(&h[g]);
                __builtin_prefetch(&h[g + 4]);
                __builtin_prefetch(&h[g + 8]);
                __builtin_prefetch(&h[g + 12]);
            }
            const size_t a = c + (before(h[c + 1], h[c]) ? 1 : 0);
            const size_t b = c + 2 + (before(h[c + 3], h[c + 2]) ? 1 : 0);
            best = before(h[b], h[a]) ? b : a;
        } else if (c < n) {
            best = c;
            for (size_t j = c + 1; j < n; ++j)
                if (before(h[j], h[best])) best = j;
        } else {
            break;
        }
        if (!before(h[best], e)) break;
        h[i] = h[best];
        i = best;
    }
    h[i] = e;
}

// Drops the tombstones and rebuilds the heap bottom-up. (time, seq) is a
// total order, so any valid heap of the same entries pops in the same order.
void HeapEventSet::compact() {
    heap_.erase(std::remove_if(heap_.begin() + pad, heap_.end(), [this](const Entry& e) { return !live(e); }),
                heap_.end());
    const size_t n = size();
    if (n < 2) return;
    for (size_t i = (n - 2) / 4 + 1; i-- > 0;) sift_down(i, entries()[i]);
}

// The pending events in their order get the sequence numbers 0, 1, 2, ...;
// a sorted array is a valid heap.
void HeapEventSet::renumber() {
    heap_.insert(heap_.end(), now_.begin() + static_cast<std::ptrdiff_t>(now_head_), now_.end());
    now_.clear();
    now_head_ = 0;
    heap_.erase(std::remove_if(heap_.begin() + pad, heap_.end(), [this](const Entry& e) { return !live(e); }),
                heap_.end());
    std::sort(heap_.begin() + pad, heap_.end(), before);
    Entry* h = entries();
    for (size_t i = 0; i < size(); ++i) {
        const auto seq = static_cast<uint32_t>(i);
        h[i].seq_slot = (uint64_t{seq} << 32) | h[i].slot();
        Slot& s = slots_[h[i].slot()];
        s.seq_kind = (s.seq_kind & ~seq_mask) | seq;
    }
    next_seq_ = size();
}
}  // namespace cellsim::core
