// A reference future-event set (the contract is in core/event_set.h): the
// pending events in an ordered map keyed by (time, scheduling number), and
// slots with generations for the handles. Plain and evidently right, it is
// what the heap is tested and measured against; O(log n) every operation.
// It keeps the same limits (core/event_set_limits.h) the same way: renumbers
// the pending events when the scheduling number reaches the sequence limit,
// retires a slot at its last generation.
#ifndef CELLSIM_CORE_ORDERED_EVENT_SET_H
#define CELLSIM_CORE_ORDERED_EVENT_SET_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/event_payload.h"
#include "core/event_set_limits.h"

namespace cellsim::core {

class OrderedEventSet {
public:
    explicit OrderedEventSet(EventSetLimits limits = {})
        : sequence_limit_(limits.sequence), last_generation_(limits.generation | 1) {}

    EventHandle schedule(double time, const EventPayload& payload);
    bool valid(EventHandle h) const {
        return h.slot >= 0 && static_cast<size_t>(h.slot) < slots_.size() && (h.generation & 1) != 0 &&
               slots_[static_cast<size_t>(h.slot)].generation == h.generation;
    }
    bool cancel(EventHandle h);
    bool pop(double limit, double& time, EventPayload& payload);
    size_t pending() const { return events_.size(); }

    // In slot order, as the heap visits them.
    template <class F>
    void for_each_pending(F&& f) const {
        for (const Slot& s : slots_)
            if (s.generation & 1) f(s.at->second.payload);
    }

private:
    using Key = std::pair<double, uint64_t>;  // time (-0.0 taken as 0.0), scheduling number
    struct Event {
        EventPayload payload;
        uint32_t slot;
    };
    using Events = std::map<Key, Event>;
    struct Slot {
        uint32_t generation = 0;  // odd while pending
        Events::iterator at;
    };

    void release(uint32_t slot);
    void renumber();

    Events events_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;  // the slot freed last is reused first
    uint64_t next_seq_ = 0;
    uint64_t sequence_limit_;
    uint32_t last_generation_;
};

}  // namespace cellsim::core

#endif
