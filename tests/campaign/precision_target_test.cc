// Precision targets of adaptive replication.
#include <stdexcept>

#include <gtest/gtest.h>

#include "analysis/summary_statistics.h"
#include "campaign/precision_target.h"

using namespace cellsim::campaign;
using namespace cellsim::analysis;

TEST(PrecisionTarget, ParsesBothForms) {
    PrecisionTarget a = PrecisionTarget::parse("net.queue:newcall_drop:halfwidth<=0.5");
    EXPECT_EQ(a.metric, "net.queue:newcall_drop");
    EXPECT_FALSE(a.relative);
    EXPECT_DOUBLE_EQ(a.limit, 0.5);
    PrecisionTarget b = PrecisionTarget::parse("blocking probability:relhalfwidth<=0.05");
    EXPECT_EQ(b.metric, "blocking probability");
    EXPECT_TRUE(b.relative);
    for (const char* bad :
         {"x", "x:halfwidth", "x:halfwidth<0.1", "x:width<=1", "x:halfwidth<=-1", "x:halfwidth<=abc", ":halfwidth<=1",
          "x:halfwidth<=0", "x:relhalfwidth<=-0.05", "x:halfwidth<=inf", "x:halfwidth<=nan"})
        EXPECT_THROW(PrecisionTarget::parse(bad), std::invalid_argument) << bad;
}

TEST(PrecisionTarget, MetAgainstAbsoluteAndRelativeLimits) {
    Summary s = summarize({10, 12, 9, 11, 13});  // half-width 1.963
    EXPECT_TRUE(PrecisionTarget::parse("m:halfwidth<=2").met(s, 2));
    EXPECT_FALSE(PrecisionTarget::parse("m:halfwidth<=1.9").met(s, 2));
    EXPECT_TRUE(PrecisionTarget::parse("m:relhalfwidth<=0.18").met(s, 2));   // 1.98 allowed
    EXPECT_FALSE(PrecisionTarget::parse("m:relhalfwidth<=0.17").met(s, 2));  // 1.87 allowed
    EXPECT_FALSE(PrecisionTarget::parse("m:halfwidth<=100").met(summarize({1})));
    // Judged only from the minimum number of replications on.
    EXPECT_FALSE(PrecisionTarget::parse("m:halfwidth<=2").met(s, 6));
    EXPECT_TRUE(PrecisionTarget::parse("m:halfwidth<=2").met(s, 5));
    // Enough replications for the target, from the spread so far.
    EXPECT_EQ(PrecisionTarget::parse("m:halfwidth<=0.98").estimated_reps(s), 21);
}

TEST(PrecisionTarget, NextReplicationsWaitForEveryTarget) {
    const Summary s = summarize({10, 12, 9, 11, 13});  // n 5, half-width 1.963, mean 11
    const PrecisionTarget loose = PrecisionTarget::parse("m:halfwidth<=2");
    const PrecisionTarget tight = PrecisionTarget::parse("m:halfwidth<=0.98");  // estimates 21
    struct Case {
        std::vector<PrecisionTarget> targets;
        int64_t min_reps, max_reps, expected;
    } cases[] = {
        {{loose}, 5, 100, 5},          // met: done
        {{loose}, 8, 100, 8},          // not judged before 8: up to the minimum
        {{loose, tight}, 5, 100, 10},  // the tight one wants 21: at most twice as many
        {{tight, loose}, 5, 100, 10},  // whatever the order
        {{loose, tight}, 5, 7, 7},     // never beyond the maximum
        {{tight}, 5, 5, 5},            // at the maximum: done, not met
    };
    for (const Case& c : cases) {
        std::vector<Summary> summaries(c.targets.size(), s);
        EXPECT_EQ(next_replications(c.targets, summaries, 5, c.min_reps, c.max_reps), c.expected)
            << c.targets.size() << " targets, min " << c.min_reps << ", max " << c.max_reps;
    }
    EXPECT_TRUE(all_met({loose}, {s}, 5));
    EXPECT_FALSE(all_met({loose, tight}, {s, s}, 5));
}
