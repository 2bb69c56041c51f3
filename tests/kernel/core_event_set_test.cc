// The future-event sets: one typed suite of the contract over every
// implementation (the heap and the ordered reference), each checked
// against a sorted map: 100 000 events with many equal times, interleaved
// cancellations and pops, also with small limits that force renumbering
// (the sequence limit must stay above the events pending at once, here
// < 40 000) and retire slots (a low last generation). Handles never
// repeat, however often a slot is reused; a stale one is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/event_set.h"
#include "core/ordered_event_set.h"

using cellsim::core::EventPayload;
using cellsim::core::EventSetLimits;
using cellsim::core::HeapEventSet;
using cellsim::core::OrderedEventSet;

namespace {

// Schedules, cancels and pops at random against a sorted map of
// (time, scheduling order): the order every set must follow.
// `spread`: times are now + 0, 0.5, ... (spread - 1) / 2, so one event in
// `spread` falls at the current time.
template <class Set>
void churn_against_a_sorted_map(Set& set, int spread = 64) {
    std::mt19937_64 gen(12345);
    // (time, scheduling order) -> handle: the order the heap must follow.
    std::map<std::pair<double, int>, EventHandle> ref;
    std::vector<std::pair<double, int>> keys;  // for picking one to cancel
    std::set<std::pair<int32_t, uint32_t>> handed_out;
    double now = 0;

    for (int i = 0; i < 100000; ++i) {
        // Coarse times: plenty of ties, which must pop in scheduling order.
        const double t = now + static_cast<double>(gen() % static_cast<uint64_t>(spread)) * 0.5;
        EventPayload p;
        p.code = i;
        const EventHandle h = set.schedule(t, p);
        ASSERT_TRUE(handed_out.emplace(h.slot, h.generation).second) << "handle repeated at event " << i;
        ref.emplace(std::make_pair(t, i), h);
        keys.emplace_back(t, i);
        if (gen() % 4 == 0) {
            const size_t k = gen() % keys.size();
            auto it = ref.find(keys[k]);
            if (it != ref.end()) {
                EXPECT_TRUE(set.cancel(it->second));
                EXPECT_FALSE(set.valid(it->second));
                EXPECT_FALSE(set.cancel(it->second));
                ref.erase(it);
            }
            keys[k] = keys.back();
            keys.pop_back();
        }
        if (gen() % 2 == 0) {
            double got_t;
            EventPayload got;
            ASSERT_EQ(set.pop(1e300, got_t, got), !ref.empty());
            if (!ref.empty()) {
                auto first = ref.begin();
                ASSERT_EQ(got.code, first->first.second);
                ASSERT_EQ(got_t, first->first.first);
                EXPECT_FALSE(set.valid(first->second));
                now = got_t;
                ref.erase(first);
            }
        }
        ASSERT_EQ(set.pending(), ref.size());
    }
    for (const auto& [key, h] : ref) {
        double t;
        EventPayload p;
        ASSERT_TRUE(set.pop(1e300, t, p));
        ASSERT_EQ(p.code, key.second);
    }
    double t;
    EventPayload p;
    EXPECT_FALSE(set.pop(1e300, t, p));
}

}  // namespace

template <class Set>
class CoreEventSet : public ::testing::Test {};
using EventSets = ::testing::Types<HeapEventSet, OrderedEventSet>;
struct EventSetName {
    template <class Set>
    static std::string GetName(int) {
        return std::is_same_v<Set, HeapEventSet> ? "Heap" : "Ordered";
    }
};
TYPED_TEST_SUITE(CoreEventSet, EventSets, EventSetName);

static_assert(cellsim::core::FutureEventSet<OrderedEventSet>);

// The default limits, sequence limits that renumber several times, and a
// last generation that retires slots after two events.
TYPED_TEST(CoreEventSet, MatchesASortedReferenceAtEveryLimit) {
    for (const EventSetLimits limits : {EventSetLimits{}, EventSetLimits{.sequence = 40000},
                                        EventSetLimits{.sequence = 65537}, EventSetLimits{.generation = 3}}) {
        SCOPED_TRACE(testing::Message() << "sequence " << limits.sequence << ", generation " << limits.generation);
        TypeParam set(limits);
        churn_against_a_sorted_map(set);
    }
}

// Many events at the current time (arrivals sent without a delay), among
// pending ones at that time and cancellations, through renumbering too.
TYPED_TEST(CoreEventSet, EventsAtTheCurrentTimeFollowThePendingOnesAtThatTime) {
    for (const EventSetLimits limits : {EventSetLimits{}, EventSetLimits{.sequence = 40000}}) {
        SCOPED_TRACE(testing::Message() << "sequence " << limits.sequence);
        TypeParam set(limits);
        churn_against_a_sorted_map(set, 3);
    }
}

// Every field a kind uses comes back (the heap packs a payload by kind).
TYPED_TEST(CoreEventSet, PayloadsOfEveryKindComeBackWhole) {
    static int packet_stand_in;
    auto procedure = [](void*, int) {};
    std::vector<EventPayload> in(3);
    in[0].kind = cellsim::core::EventKind::Self;
    in[0].process = 7;
    in[0].code = -123456;
    in[1].kind = cellsim::core::EventKind::Procedure;
    in[1].process = 0;
    in[1].code = 2147483647;
    in[1].procedure = +procedure;
    in[1].argument = &in;
    in[2].kind = cellsim::core::EventKind::Arrival;
    in[2].process = 65535;
    in[2].stream = 4095;
    in[2].packet = reinterpret_cast<cellsim::core::KernelPacket*>(&packet_stand_in);
    TypeParam set;
    for (int round = 0; round < 2; ++round) {  // fresh slots, then reused ones
        for (size_t i = 0; i < in.size(); ++i) set.schedule(static_cast<double>(i), in[i]);
        for (const EventPayload& want : in) {
            double t;
            EventPayload got;
            ASSERT_TRUE(set.pop(10, t, got));
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.process, want.process);
            EXPECT_EQ(got.code, want.kind == cellsim::core::EventKind::Arrival ? 0 : want.code);
            EXPECT_EQ(got.stream, want.kind == cellsim::core::EventKind::Arrival ? want.stream : -1);
            EXPECT_EQ(got.procedure, want.procedure);
            EXPECT_EQ(got.argument, want.argument);
            EXPECT_EQ(got.packet, want.packet);
        }
    }
}

// Ties through a renumbering: equal times keep their scheduling order even
// when the later event gets a smaller sequence number than the earlier.
TYPED_TEST(CoreEventSet, TiesKeepSchedulingOrderAcrossRenumbering) {
    TypeParam set(EventSetLimits{.sequence = 8});
    EventPayload p;
    for (int i = 0; i < 40; ++i) {
        p.code = i;
        set.schedule(static_cast<double>(i % 3), p);  // times 0, 1, 2, 0, 1, 2, ...
    }
    std::vector<int> order;
    double t;
    while (set.pop(1e300, t, p)) order.push_back(p.code);
    std::vector<int> expected;
    for (int r = 0; r < 3; ++r)
        for (int i = r; i < 40; i += 3) expected.push_back(i);
    EXPECT_EQ(order, expected);
}

// Every time that is not NaN keeps its numeric order (through the heap's
// integer keys), -0.0 and 0.0 being one time (so scheduling order decides).
TYPED_TEST(CoreEventSet, TimesOfEveryKindPopInNumericThenSchedulingOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> times{3.5, -0.0, inf, -2.0, 0.0, tiny, -tiny, 1e300, -inf, 0.0, -0.0, 3.5, -1e-300};
    TypeParam set;
    EventPayload p;
    std::vector<std::pair<double, int>> expected;
    for (size_t i = 0; i < times.size(); ++i) {
        p.code = static_cast<int>(i);
        set.schedule(times[i], p);
        expected.emplace_back(times[i] == 0 ? 0.0 : times[i], static_cast<int>(i));
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<double, int>> got;
    double t;
    while (set.pop(inf, t, p)) got.emplace_back(t, p.code);
    EXPECT_EQ(got, expected);
}

// Many cancellations of far events (the heap compacts): no live event is
// lost or reordered, and none of the cancelled is visited.
TYPED_TEST(CoreEventSet, MassCancellationKeepsOrder) {
    TypeParam set;
    EventPayload p;
    std::vector<EventHandle> far;
    for (int i = 0; i < 5000; ++i) {
        p.code = -1;
        far.push_back(set.schedule(1000.0 + i, p));
        p.code = i;
        set.schedule(static_cast<double>(i % 50), p);
    }
    for (EventHandle h : far) EXPECT_TRUE(set.cancel(h));
    EXPECT_EQ(set.pending(), 5000u);
    size_t visited = 0;
    set.for_each_pending([&](const EventPayload& e) { visited += e.code >= 0 ? 1 : 1000000; });
    EXPECT_EQ(visited, 5000u);  // the live events only, none of the cancelled
    std::vector<std::pair<double, int>> got;
    double t;
    while (set.pop(1e300, t, p)) got.emplace_back(t, p.code);
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TYPED_TEST(CoreEventSet, PopHonoursTheLimitAndHandlesNeverRepeat) {
    TypeParam set;
    EventPayload p;
    EventHandle a = set.schedule(1.0, p);
    double t;
    EXPECT_FALSE(set.pop(0.5, t, p));
    EXPECT_TRUE(set.valid(a));
    EXPECT_TRUE(set.pop(1.0, t, p));
    EventHandle b = set.schedule(2.0, p);  // reuses a's slot
    EXPECT_EQ(a.slot, b.slot);
    EXPECT_NE(a.generation, b.generation);
    EXPECT_FALSE(set.valid(a));
    EXPECT_FALSE(set.cancel(a));
    EXPECT_TRUE(set.valid(b));
    EXPECT_FALSE(set.valid(EventHandle{-1, 0}));
    EXPECT_FALSE(set.valid(EventHandle{12345, 1}));
}

// One slot reused past its last generation (7 here: four events; at the
// full width the same happens after 2 147 483 648): every handle is new, a
// stale one is refused, and cancelling it leaves the pending event alone.
// A generation that wrapped would hand {slot, 1} out again and let its old
// holder cancel an unrelated event.
TYPED_TEST(CoreEventSet, HandlesNeverRepeatPastASlotsLastGeneration) {
    TypeParam set(EventSetLimits{.generation = 7});
    EventPayload p;
    std::vector<EventHandle> stale;
    std::set<std::pair<int32_t, uint32_t>> handed_out;
    double t;
    for (int i = 0; i < 64; ++i) {
        p.code = i;
        const EventHandle h = set.schedule(static_cast<double>(i), p);
        ASSERT_TRUE(handed_out.emplace(h.slot, h.generation).second) << "handle repeated at event " << i;
        for (const EventHandle& old : stale) {
            ASSERT_FALSE(set.valid(old)) << "event " << i;
            ASSERT_FALSE(set.cancel(old)) << "event " << i;
        }
        ASSERT_TRUE(set.valid(h));
        if (i % 2 == 0) {  // ends by running, or by being cancelled
            ASSERT_TRUE(set.pop(1e300, t, p));
            ASSERT_EQ(p.code, i);
        } else {
            ASSERT_TRUE(set.cancel(h));
        }
        ASSERT_EQ(set.pending(), 0u);
        stale.push_back(h);
    }
    EXPECT_EQ(stale.front().generation, 1u);
    EXPECT_EQ(stale[3].slot, stale.front().slot);  // four events in the first slot,
    EXPECT_NE(stale[4].slot, stale.front().slot);  // then a fresh one
    EXPECT_EQ(stale[4].generation, 1u);
    size_t visited = 0;
    set.for_each_pending([&](const EventPayload&) { ++visited; });
    EXPECT_EQ(visited, 0u);  // retired slots are not pending
}

namespace cellsim::core {
void PrintTo(const EventSetLimits& limits, std::ostream* os) {
    *os << "sequence " << limits.sequence << ", generation " << limits.generation;
}
}  // namespace cellsim::core

// Both sets hand out the same handles for the same calls (slots reused
// last-freed-first, retired at the same generation), so the run's results
// do not depend on the choice.
class CoreEventSets : public ::testing::TestWithParam<EventSetLimits> {};

TEST_P(CoreEventSets, GiveTheSameHandlesAndOrder) {
    HeapEventSet heap(GetParam());
    OrderedEventSet ordered(GetParam());
    std::mt19937_64 gen(7);
    std::vector<EventHandle> handles;
    for (int i = 0; i < 20000; ++i) {
        EventPayload p;
        p.code = i;
        const double t = static_cast<double>(gen() % 1000);
        EventHandle a = heap.schedule(t, p), b = ordered.schedule(t, p);
        ASSERT_EQ(a.slot, b.slot);
        ASSERT_EQ(a.generation, b.generation);
        handles.push_back(a);
        if (gen() % 3 == 0) {
            EventHandle h = handles[gen() % handles.size()];
            ASSERT_EQ(heap.cancel(h), ordered.cancel(h));
        }
        if (gen() % 2 == 0) {
            double ta = 0, tb = 0;
            EventPayload pa, pb;
            ASSERT_EQ(heap.pop(t, ta, pa), ordered.pop(t, tb, pb));
            ASSERT_EQ(pa.code, pb.code);
            ASSERT_EQ(ta, tb);
        }
    }
    std::vector<int> seen_heap, seen_ordered;
    heap.for_each_pending([&](const EventPayload& e) { seen_heap.push_back(e.code); });
    ordered.for_each_pending([&](const EventPayload& e) { seen_ordered.push_back(e.code); });
    EXPECT_EQ(seen_heap, seen_ordered);
}

INSTANTIATE_TEST_SUITE_P(Limits, CoreEventSets, ::testing::Values(EventSetLimits{}, EventSetLimits{.generation = 5}));
