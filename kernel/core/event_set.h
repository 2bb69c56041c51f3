// The future-event set: the contract every implementation keeps, and the
// one the run uses.
//
// Pending events are ordered by time, then by the order in which they were
// scheduled: events at equal times run first in, first out (-0.0 and 0.0
// are one time). An implementation offers
//   EventHandle schedule(double time, const EventPayload&)  time not NaN
//   bool valid(EventHandle) const     true while pending (neither run nor cancelled)
//   bool cancel(EventHandle)          false when not pending
//   bool pop(double limit, double& time, EventPayload&)
//                                     takes out the earliest event if its time <= limit
//   size_t pending() const
//   for_each_pending(f)               f(const EventPayload&) for every pending event
// and is built from an EventSetLimits (core/event_set_limits.h; the default
// for runs). A handle never becomes valid again once its event has run or
// been cancelled, however often its slot is reused. Results are fixed to
// the bit by the order of pops alone; the run also hands out slots as
// handles, so an implementation that reuses slots last-freed-first and
// retires them at the same generation (as both here do) gives the same
// handles too.
//
// Implementations: HeapEventSet (core/heap_event_set.h, the run's) and
// OrderedEventSet (core/ordered_event_set.h, a reference on an ordered
// map). tests/kernel/core_event_set_test.cc runs one typed suite over both;
// bench/event_set compares them. The run picks its set at compile time,
// below: the loop calls it directly, with nothing virtual in between.
#ifndef CELLSIM_CORE_EVENT_SET_H
#define CELLSIM_CORE_EVENT_SET_H

#include <concepts>
#include <cstddef>

#include "core/event_payload.h"
#include "core/event_set_limits.h"
#include "core/heap_event_set.h"

namespace cellsim::core {

template <class S>
concept FutureEventSet = std::default_initializable<S> && std::constructible_from<S, EventSetLimits> &&
    requires(S s, const S cs, double t, double& out_t, const EventPayload& p, EventPayload& out_p, EventHandle h) {
    { s.schedule(t, p) } -> std::same_as<EventHandle>;
    { cs.valid(h) } -> std::same_as<bool>;
    { s.cancel(h) } -> std::same_as<bool>;
    { s.pop(t, out_t, out_p) } -> std::same_as<bool>;
    { cs.pending() } -> std::same_as<size_t>;
    cs.for_each_pending([](const EventPayload&) {});
};

using EventSet = HeapEventSet;
static_assert(FutureEventSet<EventSet>);

}  // namespace cellsim::core

#endif
