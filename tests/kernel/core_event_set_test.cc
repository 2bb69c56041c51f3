// The event heap against a sorted reference (an ordered set): 100 000
// events with many equal times, interleaved cancellations and pops.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core/event_set.h"

using cellsim::core::EventPayload;
using cellsim::core::EventSet;

TEST(CoreEventSet, MatchesASortedReferenceUnderChurn) {
    std::mt19937_64 gen(12345);
    EventSet set;
    // (time, scheduling order) -> handle: the order the heap must follow.
    std::map<std::pair<double, int>, EventHandle> ref;
    std::vector<std::pair<double, int>> keys;  // for picking one to cancel
    double now = 0;

    for (int i = 0; i < 100000; ++i) {
        // Coarse times: plenty of ties, which must pop in scheduling order.
        const double t = now + static_cast<double>(gen() % 64) * 0.5;
        EventPayload p;
        p.code = i;
        ref.emplace(std::make_pair(t, i), set.schedule(t, p));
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

TEST(CoreEventSet, PopHonoursTheLimitAndHandlesNeverRepeat) {
    EventSet set;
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
