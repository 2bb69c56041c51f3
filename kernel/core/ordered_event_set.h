// A reference future-event set (the contract is in core/event_set.h): the
// pending events in an ordered map keyed by (time, scheduling number), and
// slots with generations for the handles. Plain and evidently right, it is
// what the heap is tested and measured against; O(log n) every operation.
#ifndef CELLSIM_CORE_ORDERED_EVENT_SET_H
#define CELLSIM_CORE_ORDERED_EVENT_SET_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/event_payload.h"

namespace cellsim::core {

class OrderedEventSet {
public:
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

    Events events_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;  // the slot freed last is reused first
    uint64_t next_seq_ = 0;
};

}  // namespace cellsim::core

#endif
