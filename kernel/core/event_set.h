// The future-event set: pending events ordered by time, then by the order
// in which they were scheduled (an ever-increasing sequence number breaks
// every tie, so events at equal times run first in, first out).
//
// A binary heap of small entries (time, sequence, slot, generation) over a
// pool of slots that hold the events' payloads, with a free list. Steady
// state allocates nothing: slots and heap entries are reused.
//
// Cancelling frees the slot at once (its generation moves on, so every
// handle to it turns stale) and leaves the heap entry behind as a
// tombstone that pop() skips. Known weakness: many cancellations of far
// events keep tombstones in the heap until their time comes; the heap is
// compacted when they outnumber the live entries.
//
// Complexity: schedule and pop O(log n), cancel and valid O(1).
#ifndef CELLSIM_CORE_EVENT_SET_H
#define CELLSIM_CORE_EVENT_SET_H

#include <cstdint>
#include <vector>

#include "runtime/kernel_api.h"

namespace cellsim::core {

struct KernelPacket;

enum class EventKind : uint8_t {
    Self,       // self interrupt of `process` with `code`
    Procedure,  // procedure(argument, code) with `process` current
    Arrival,    // `packet` arrives at input `stream` of `process`
};

struct EventPayload {
    EventKind kind = EventKind::Self;
    int32_t process = -1;
    int32_t code = 0;
    int32_t stream = -1;
    PrimProcedure procedure = nullptr;
    void* argument = nullptr;
    KernelPacket* packet = nullptr;
};

class EventSet {
public:
    EventSet();

    // Schedules an event; the caller has checked that `time` is not NaN.
    EventHandle schedule(double time, const EventPayload& payload);

    // True while the event is pending (neither run nor cancelled).
    bool valid(EventHandle h) const {
        if (h.slot < 0 || static_cast<size_t>(h.slot) >= slots_.size()) return false;
        const Slot& s = slots_[h.slot];
        return s.pending && s.generation == h.generation;
    }

    // False when the event is not pending.
    bool cancel(EventHandle h);

    // Takes out the earliest event if its time is at or below `limit`.
    bool pop(double limit, double& time, EventPayload& payload);

    size_t pending() const { return live_; }

    // Visits the payload of every pending event (end-of-run accounting).
    template <class F>
    void for_each_pending(F&& f) const {
        for (const Slot& s : slots_)
            if (s.pending) f(s.payload);
    }

private:
    struct Entry {
        double time;
        uint64_t seq;
        uint32_t slot;
        uint32_t generation;
    };
    struct Slot {
        EventPayload payload;
        uint32_t generation = 1;  // never 0: {slot, 0} is never a handle
        bool pending = false;
        int32_t next_free = -1;
    };

    static bool before(const Entry& a, const Entry& b) {
        return a.time < b.time || (a.time == b.time && a.seq < b.seq);
    }
    bool live(const Entry& e) const {
        const Slot& s = slots_[e.slot];
        return s.pending && s.generation == e.generation;
    }
    void release(uint32_t slot);
    void push_entry(const Entry& e);
    void pop_entry();
    void drop_tombstones();
    void compact();

    std::vector<Entry> heap_;
    std::vector<Slot> slots_;
    int32_t free_head_ = -1;
    uint64_t next_seq_ = 0;
    size_t live_ = 0;
};

}  // namespace cellsim::core

#endif
