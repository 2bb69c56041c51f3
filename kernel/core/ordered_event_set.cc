#include "core/ordered_event_set.h"

namespace cellsim::core {

EventHandle OrderedEventSet::schedule(double time, const EventPayload& payload) {
    if (next_seq_ >= sequence_limit_) renumber();
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    s.at = events_.emplace(Key{time + 0.0, next_seq_++}, Event{payload, slot}).first;
    ++s.generation;
    return EventHandle{static_cast<int32_t>(slot), s.generation};
}

void OrderedEventSet::release(uint32_t slot) {
    // Even: free; every handle to it is stale. At its last generation the
    // slot is retired: it is never handed out again.
    if (slots_[slot].generation++ != last_generation_) free_.push_back(slot);
}

// The pending events, in their order, get the scheduling numbers 0, 1, 2, ...
void OrderedEventSet::renumber() {
    Events renumbered;
    uint64_t seq = 0;
    for (auto& [key, event] : events_) {
        const uint32_t slot = event.slot;
        slots_[slot].at = renumbered.emplace_hint(renumbered.end(), Key{key.first, seq++}, std::move(event));
    }
    events_.swap(renumbered);  // swapping keeps the slots' iterators valid
    next_seq_ = seq;
}

bool OrderedEventSet::cancel(EventHandle h) {
    if (!valid(h)) return false;
    const auto slot = static_cast<uint32_t>(h.slot);
    events_.erase(slots_[slot].at);
    release(slot);
    return true;
}

bool OrderedEventSet::pop(double limit, double& time, EventPayload& payload) {
    if (events_.empty() || !(events_.begin()->first.first <= limit)) return false;
    auto first = events_.begin();
    time = first->first.first;
    payload = first->second.payload;
    // Must precede the erase, which destroys the node this slot number is read from.
    release(first->second.slot);
    events_.erase(first);
    return true;
}

}  // namespace cellsim::core
