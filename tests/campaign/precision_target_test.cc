// Precision targets of adaptive replication.
#include <stdexcept>

#include <gtest/gtest.h>

#include "analysis/summary_statistics.h"
#include "campaign/precision_target.h"

using namespace cellsim::campaign;
using namespace cellsim::analysis;

// Target strings are parsed into a metric, a kind of limit and its value, and the parsed targets
// are then judged against summaries of small samples. The metric may itself contain a colon, so
// the condition starts after the last one.
TEST(PrecisionTarget, ParsesBothForms) {
    PrecisionTarget a = PrecisionTarget::parse("net.queue:newcall_drop:halfwidth<=0.5");
    EXPECT_EQ(a.metric, "net.queue:newcall_drop");
    EXPECT_FALSE(a.relative);
    EXPECT_DOUBLE_EQ(a.limit, 0.5);
    PrecisionTarget b = PrecisionTarget::parse("blocking probability:relhalfwidth<=0.05");
    EXPECT_EQ(b.metric, "blocking probability");
    EXPECT_TRUE(b.relative);
    for (const char* bad :
         {"x", "x:halfwidth", "x:halfwidth<0.1", "x:width<=1", "x:halfwidth<=-1", "x:halfwidth<=abc", ":halfwidth<=1"})
        EXPECT_THROW(PrecisionTarget::parse(bad), std::invalid_argument) << bad;
}

TEST(PrecisionTarget, MetAgainstAbsoluteAndRelativeLimits) {
    Summary s = summarize({10, 12, 9, 11, 13});  // half-width 1.963
    EXPECT_TRUE(PrecisionTarget::parse("m:halfwidth<=2").met(s));
    EXPECT_FALSE(PrecisionTarget::parse("m:halfwidth<=1.9").met(s));
    // A relative limit is multiplied by the mean, here 11, before the comparison.
    EXPECT_TRUE(PrecisionTarget::parse("m:relhalfwidth<=0.18").met(s));   // 1.98 allowed
    EXPECT_FALSE(PrecisionTarget::parse("m:relhalfwidth<=0.17").met(s));  // 1.87 allowed
    // One value gives no usable half-width, so even a very loose limit stays unmet.
    EXPECT_FALSE(PrecisionTarget::parse("m:halfwidth<=100").met(summarize({1})));
    // Enough replications for the target, from the spread so far.
    EXPECT_EQ(PrecisionTarget::parse("m:halfwidth<=0.98").estimated_reps(s), 21);
}
