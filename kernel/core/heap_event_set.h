// The kernel's future-event set (core/event_set.h tells the contract): a
// 4-ary heap of 16-byte entries over a pool of 32-byte slots that hold
// the events' payloads, with a free list. An entry is one 128-bit key: the
// time's bits mapped so that unsigned order is numeric order, then the
// sequence number, then the slot; comparing two entries is one wide
// compare with no data-dependent branch. The heap is laid out so that the
// four children of an entry share one 64-byte cache line: a pop from
// 100 000 pending events reads 9 lines where a binary heap of 24-byte
// entries read 17 levels. Steady state allocates nothing: slots and heap
// entries are reused, and the free list hands back the slot freed last,
// which is still in cache. After each pop the slot of the next event is
// prefetched, so its payload is in cache when the loop comes back.
//
// The sequence number is 30 bits (a slot keeps it beside the event's kind).
// When it would wrap, the pending events are renumbered 0, 1, 2, ... in
// their order, which keeps every tie as it was (once per 1 073 741 824
// schedulings, O(n log n)).
//
// Cancelling frees the slot at once (its generation moves on, so every
// handle to it turns stale; a slot at its last generation is retired
// instead, core/event_set_limits.h) and leaves the heap entry behind as a
// tombstone: an entry is live while its slot is pending with the entry's
// sequence number. pop() skips tombstones. Known weakness: many
// cancellations of far events keep tombstones in the heap until their time
// comes; the heap is compacted when they outnumber the live entries.
//
// Events scheduled at the time of the last pop (a stream send without a
// delay, most often) skip the heap: such an event comes after every pending
// one at that time (its sequence number is the largest) and before every
// later one, so they wait in a first-in, first-out queue of their own, and
// pop takes the smaller key of its head and the heap's root. An arrival
// then costs two queue operations instead of a sift up to the root and a
// sift down from it.
//
// Complexity: schedule and pop O(log n) (O(1) at the current time), cancel
// and valid O(1).
#ifndef CELLSIM_CORE_HEAP_EVENT_SET_H
#define CELLSIM_CORE_HEAP_EVENT_SET_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/event_payload.h"
#include "core/event_set_limits.h"

namespace cellsim::core {

// Storage on 64-byte boundaries, so the heap's child groups and the slots
// each sit in one cache line.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t alignment{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, size_t) { ::operator delete(p, alignment); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};

class HeapEventSet {
public:
    explicit HeapEventSet(EventSetLimits limits = {});

    // Schedules an event; the caller has checked that `time` is not NaN.
    EventHandle schedule(double time, const EventPayload& payload);

    // True while the event is pending (neither run nor cancelled).
    bool valid(EventHandle h) const {
        if (h.slot < 0 || static_cast<size_t>(h.slot) >= slots_.size()) return false;
        return (h.generation & 1) != 0 && slots_[h.slot].generation == h.generation;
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
            if (s.pending()) f(s.payload());
    }

private:
    // key = (ordered time bits << 64) | (seq << 32) | slot.
    struct Entry {
        uint64_t time_key;
        uint64_t seq_slot;
        unsigned __int128 key() const { return (static_cast<unsigned __int128>(time_key) << 64) | seq_slot; }
        uint32_t seq() const { return static_cast<uint32_t>(seq_slot >> 32); }
        uint32_t slot() const { return static_cast<uint32_t>(seq_slot); }
    };
    static_assert(sizeof(Entry) == 16);
    // An EventPayload packed into half a cache line: a self interrupt uses
    // process and code, a procedure also target and argument, an arrival
    // process, target (the packet) and code (the stream). While the slot is
    // free, process holds the next free slot.
    struct alignas(32) Slot {
        union {
            PrimProcedure procedure;
            KernelPacket* packet;
        } target{nullptr};
        void* argument = nullptr;
        int32_t process = -1;
        int32_t code = 0;
        uint32_t seq_kind = 0;    // kind << 30 | sequence number of the pending event
        uint32_t generation = 0;  // odd while pending; handles carry it, so {slot, 0} is never valid

        bool pending() const { return (generation & 1) != 0; }
        uint32_t seq() const { return seq_kind & seq_mask; }
        EventPayload payload() const {
            EventPayload p;
            p.kind = static_cast<EventKind>(seq_kind >> 30);
            p.process = process;
            switch (p.kind) {
                case EventKind::Self: p.code = code; break;
                case EventKind::Procedure:
                    p.code = code;
                    p.procedure = target.procedure;
                    p.argument = argument;
                    break;
                case EventKind::Arrival:
                    p.stream = code;
                    p.packet = target.packet;
                    break;
            }
            return p;
        }
        void store(const EventPayload& p, uint32_t seq) {
            seq_kind = static_cast<uint32_t>(p.kind) << 30 | seq;
            process = p.process;
            if (p.kind == EventKind::Arrival) {
                code = p.stream;
                target.packet = p.packet;
            } else {
                code = p.code;
                target.procedure = p.procedure;
                argument = p.argument;
            }
        }
    };
    static constexpr uint32_t seq_mask = (uint32_t{1} << 30) - 1;
    static_assert(sizeof(Slot) == 32);

    // Doubles to unsigned integers of the same order (NaN excluded): a
    // positive number gets its sign bit set, a negative one all its bits
    // flipped. -0.0 is taken as 0.0 first, so the two compare equal.
    static uint64_t time_key(double t) {
        t += 0.0;
        uint64_t u;
        __builtin_memcpy(&u, &t, sizeof u);
        return u ^ (static_cast<uint64_t>(static_cast<int64_t>(u) >> 63) | (uint64_t{1} << 63));
    }
    static double key_time(uint64_t k) {
        const uint64_t u = (k >> 63) != 0 ? k ^ (uint64_t{1} << 63) : ~k;
        double t;
        __builtin_memcpy(&t, &u, sizeof t);
        return t;
    }

    // Entry i of the heap (0 the root, children 4i+1 .. 4i+4) is stored at
    // heap_[i + pad]: every child group then starts on a multiple of four.
    static constexpr size_t pad = 3;
    // Entries from which sift_down prefetches: 64 KiB, past a first-level
    // cache, where a pop's levels start to miss.
    static constexpr size_t prefetch_from = 4096;

    static bool before(const Entry& a, const Entry& b) { return a.key() < b.key(); }
    bool live(const Entry& e) const {
        const Slot& s = slots_[e.slot()];
        return s.pending() && s.seq() == e.seq();
    }
    Entry* entries() { return heap_.data() + pad; }
    size_t size() const { return heap_.size() - pad; }
    void prefetch_next() const;
    bool pop_with_current(double limit, double& time, EventPayload& payload);
    void release(uint32_t slot);
    void push_entry(Entry e);  // by value: two registers, not a reload of two stores
    void pop_entry();
    void sift_down(size_t i, Entry e);
    void compact();
    void renumber();

    std::vector<Entry, CacheLineAllocator<Entry>> heap_;
    // Entries at now_key_, in scheduling order, from now_head_ on (emptied
    // whenever it runs dry, so it reuses its storage).
    std::vector<Entry> now_;
    size_t now_head_ = 0;
    uint64_t now_key_ = 0;  // the time key of the last pop
    bool popped_ = false;   // no current time before the first pop
    std::vector<Slot, CacheLineAllocator<Slot>> slots_;
    int32_t free_head_ = -1;
    uint64_t next_seq_ = 0;
    uint64_t sequence_limit_;
    uint32_t last_generation_;
    size_t live_ = 0;
};

// Inline: every scheduling runs it, and only the sift stays a call.
inline EventHandle HeapEventSet::schedule(double time, const EventPayload& payload) {
    if (next_seq_ >= sequence_limit_) [[unlikely]]
        renumber();
    uint32_t slot;
    if (free_head_ >= 0) {
        slot = static_cast<uint32_t>(free_head_);
        free_head_ = slots_[slot].process;
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    const auto seq = static_cast<uint32_t>(next_seq_++);
    s.store(payload, seq);
    ++s.generation;  // odd: pending
    ++live_;
    const Entry e{time_key(time), (uint64_t{seq} << 32) | slot};
    if (popped_ && e.time_key == now_key_) now_.push_back(e);
    else push_entry(e);
    return EventHandle{static_cast<int32_t>(slot), s.generation};
}

}  // namespace cellsim::core

#endif
