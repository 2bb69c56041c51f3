/*
 * Runs a binary min-heap of small entries over a table of slots that hold the payloads. schedule
 * fills a slot and pushes an entry with the slot's generation; pop and cancel release the slot,
 * which changes the generation, so old handles and heap entries stop matching. Cancelled entries
 * stay in the heap until they reach the front or compact removes them.
 */
#include "core/event_set.h"

#include <algorithm>

namespace cellsim::core {

EventSet::EventSet() {
    heap_.reserve(1024);
    slots_.reserve(1024);
}

EventHandle EventSet::schedule(double time, const EventPayload& payload) {
    uint32_t slot;
    // A negative free_head_ means no freed slot is left to reuse.
    if (free_head_ >= 0) {
        slot = static_cast<uint32_t>(free_head_);
        free_head_ = slots_[slot].next_free;
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.payload = payload;
    s.pending = true;
    s.next_free = -1;
    ++live_;
    push_entry(Entry{time, next_seq_++, slot, s.generation});
    return EventHandle{static_cast<int32_t>(slot), s.generation};
}

bool EventSet::cancel(EventHandle h) {
    if (!valid(h)) return false;
    release(static_cast<uint32_t>(h.slot));
    // The heap entry stays as a tombstone; compact when they dominate.
    if (heap_.size() > 1024 && heap_.size() > 2 * live_ + 16) compact();
    return true;
}

bool EventSet::pop(double limit, double& time, EventPayload& payload) {
    drop_tombstones();
    // Written as a negated <= so that a NaN limit takes nothing out.
    if (heap_.empty() || !(heap_.front().time <= limit)) return false;
    const Entry top = heap_.front();
    pop_entry();
    time = top.time;
    payload = slots_[top.slot].payload;
    release(top.slot);
    return true;
}

void EventSet::release(uint32_t slot) {
    Slot& s = slots_[slot];
    s.pending = false;
    ++s.generation;
    // After wrapping, the counter goes on at 1, so a released slot never has generation 0.
    if (s.generation == 0) s.generation = 1;
    s.next_free = free_head_;
    free_head_ = static_cast<int32_t>(slot);
    --live_;
}

// Sift with a hole rather than swaps: one entry copy per level.
void EventSet::push_entry(const Entry& e) {
    size_t i = heap_.size();
    heap_.push_back(e);
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (!before(e, heap_[parent])) break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = e;
}

// Drops the root and sinks the last entry from there: the earlier child of i, at 2i+1 or 2i+2,
// moves up until last fits.
void EventSet::pop_entry() {
    const Entry last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n == 0) return;
    size_t i = 0;
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
        if (!before(heap_[child], last)) break;
        heap_[i] = heap_[child];
        i = child;
    }
    heap_[i] = last;
}

void EventSet::drop_tombstones() {
    while (!heap_.empty() && !live(heap_.front())) pop_entry();
}

// (time, seq) is a total order, so rebuilding the heap keeps event order.
void EventSet::compact() {
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), [this](const Entry& e) { return !live(e); }),
                heap_.end());
    // make_heap puts the largest first, so the arguments of before are swapped to bring the
    // earliest to the front.
    std::make_heap(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return before(b, a); });
}

}  // namespace cellsim::core
