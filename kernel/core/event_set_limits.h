// Where an event set's counters end, the same for every implementation.
//
// Sequence numbers (the scheduling order of events at equal times) start
// again at `sequence` by renumbering the pending events, which keeps every
// tie as it was. A slot's generation (odd while pending, carried by the
// handle) moves on by two per event; a slot whose generation reaches
// `generation` is retired when that event runs or is cancelled, never to be
// handed out again, so no handle ever comes back. At the full 32 bits that
// is one slot of 32 bytes per 2 147 483 648 events in that slot.
//
// Runs use the defaults; tests lower both to exercise the ends.
#ifndef CELLSIM_CORE_EVENT_SET_LIMITS_H
#define CELLSIM_CORE_EVENT_SET_LIMITS_H

#include <cstdint>

namespace cellsim::core {

struct EventSetLimits {
    static constexpr uint64_t max_sequence = uint64_t{1} << 30;
    static constexpr uint32_t max_generation = UINT32_MAX;

    uint64_t sequence = max_sequence;      // at most max_sequence; above the events pending at once
    uint32_t generation = max_generation;  // odd: the last generation a slot carries
};

}  // namespace cellsim::core

#endif
