// The rules of the cell controller that need no simulation: the timer a
// call gets, the grid-size replacement, and the eleven end-of-run values.
#include <cmath>

#include <gtest/gtest.h>

#include "cellctl/call_timer.h"
#include "cellctl/queue_executives.h"
#include "cellctl/queue_statistics.h"

namespace {

// Expected plan for one pair of remaining call time and drawn time; in every row delay plus
// remain_after equals remain, so no call time is lost or added.
struct TimerCase {
    const char* what;
    int remain;
    double drawn;
    CallTimerPlan plan;  // ends, delay, remain_after
};

const TimerCase timer_cases[] = {
    {"remain below the draw: ends here", 5, 10.7, {1, 5, 0}},
    {"remain equal to the draw: hands over with nothing left", 10, 10.2, {0, 10, 0}},
    {"remain above the draw: hands over with the rest", 15, 10.9, {0, 10, 5}},
    {"draw below 1: hands over now, remain kept", 7, 0.7, {0, 0, 7}},
    {"nothing left and a draw of 1 or more: ends now", 0, 1.0, {1, 0, 0}},
    {"nothing left and a draw below 1: hands over now", 0, 0.3, {0, 0, 0}},
    // Draws outside int saturate: handovers switched off by a huge time,
    // a negative or NaN draw hands over now.
    {"draw of 1e10: the call ends first", 1000, 1e10, {1, 1000, 0}},
    {"infinite draw: the call ends first", 1000, INFINITY, {1, 1000, 0}},
    {"draw of exactly 2^31: the call ends first", 1000, 2147483648.0, {1, 1000, 0}},
    {"longest call and an infinite draw: ends after INT_MAX s", 2147483647, INFINITY, {0, 2147483647, 0}},
    {"negative draw: hands over now", 50, -7.5, {0, 0, 50}},
    {"NaN draw: hands over now", 50, NAN, {0, 0, 50}},
};

TEST(CallTimer, Plans) {
    for (const TimerCase& c : timer_cases) {
        const CallTimerPlan p = plan_call_timer(c.remain, c.drawn);
        EXPECT_EQ(p.ends, c.plan.ends) << c.what;
        EXPECT_EQ(p.delay, c.plan.delay) << c.what;
        EXPECT_EQ(p.remain_after, c.plan.remain_after) << c.what;
    }
}

// Sides 1 to 16 are kept, both limits included.
TEST(GridSize, OutOfRangeBecomesThree) {
    const struct { int attribute, side; } cases[] = {{0, 3}, {-2, 3}, {17, 3}, {1, 1}, {4, 4}, {16, 16}, {3, 3}};
    for (const auto& c : cases) EXPECT_EQ(queue_grid_size(c.attribute), c.side) << c.attribute;
}

struct StatCase {
    const char* what;
    int nt, nd, ht, hd;
    // In tarq_queue_stat_names order; a row with too few values is zero-filled silently, so a new
    // statistic needs a value in each row.
    double values[QUEUE_STAT_COUNT];  // NAN where 0/0
};

// In the mixed row, 10 - 2 = 8 and 2 + 1 = 3 come first, then the four inputs, 100 * 3 / 10 = 30,
// 100 * 1 / 3, 100 * 1 / 8 = 12.5, 1 / 5 and 2 / 10. A nonzero count over zero gives INFINITY, not
// NAN.
const StatCase stat_cases[] = {
    {"3 calls admitted, no handover", 6, 0, 0, 0, {6, 0, 6, 0, 0, 0, 0, NAN, 0, NAN, 0}},
    {"3 calls rejected, no handover", 3, 3, 0, 0, {0, 3, 3, 3, 0, 0, 100, 0, NAN, NAN, 1}},
    {"no call", 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, NAN, NAN, NAN, NAN, NAN}},
    {"mixed", 10, 2, 5, 1, {8, 3, 10, 2, 5, 1, 30, 100.0 / 3.0, 12.5, 0.2, 0.2}},
    {"handover drops only, no admitted call", 2, 2, 1, 1, {0, 3, 2, 2, 1, 1, 150, 100.0 / 3.0, INFINITY, 1, 1}},
};

TEST(QueueStatistics, Values) {
    for (const StatCase& c : stat_cases) {
        double v[QUEUE_STAT_COUNT];
        queue_statistic_values(c.nt, c.nd, c.ht, c.hd, v);
        for (int k = 0; k < QUEUE_STAT_COUNT; k++) {
            // NaN compares unequal even to itself, so it needs its own check; infinities pass
            // through the equality below.
            if (std::isnan(c.values[k])) EXPECT_TRUE(std::isnan(v[k])) << c.what << ": " << tarq_queue_stat_names[k];
            else EXPECT_DOUBLE_EQ(v[k], c.values[k]) << c.what << ": " << tarq_queue_stat_names[k];
        }
    }
}

}  // namespace
