// cellsim dist through the real binary: the library's loader runs in the
// kernel's tool context, so its failures, messages and draws are those of
// a run (lines on standard error, the run's seeded generator).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_cellsim.h"

namespace {

using cellsim_test::Outcome;
using cellsim_test::run_cellsim;

bool has_line(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// The figures of the sample mean row ("  mean   <sample>   <computed>").
std::string mean_row(const std::string& out) {
    const size_t at = out.find("\n  mean ");
    if (at == std::string::npos) return {};
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

class DistCommandUnloadable : public ::testing::TestWithParam<std::string> {};

TEST_P(DistCommandUnloadable, PrintsTheLoadersTwoLinesAndFails) {
    const std::string text = GetParam();
    Outcome o = run_cellsim({"dist", text, "-n", "10"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("Error loading distribution \"" + text + "\""), std::string::npos) << o.err;
    EXPECT_TRUE(has_line(o.err, "    Please check the input string .....")) << o.err;
    EXPECT_EQ(o.out, "");  // no figures for a text that did not load
}

INSTANTIATE_TEST_SUITE_P(Texts, DistCommandUnloadable,
                         ::testing::Values("unset", "exponential (mean)", "uniform (1, max)", "scripted"));

TEST(DistCommand, SameSeedSameFiguresOtherSeedOtherSample) {
    const std::vector<std::string> base{"dist", "exponential (30)", "-n", "2000"};
    auto with_seed = [&](const char* seed) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--seed", seed});
        Outcome o = run_cellsim(args);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    };
    const std::string a = with_seed("7"), again = with_seed("7"), other = with_seed("8");
    ASSERT_NE(mean_row(a), "") << a;
    EXPECT_EQ(a, again);
    EXPECT_NE(mean_row(a), mean_row(other));
    EXPECT_NE(a.find("seed 7\n"), std::string::npos) << a;
    // The default seed is 1, the seed of a run that names none.
    EXPECT_EQ(run_cellsim(base).out, with_seed("1"));
}

TEST(DistCommand, ANegativeOrNonNumericSeedIsAUsageError) {
    for (const char* seed : {"-1", "abc"}) {
        Outcome o = run_cellsim({"dist", "exponential (30)", "-n", "10", "--seed", seed});
        EXPECT_EQ(o.status, 2) << seed;
        EXPECT_NE(o.err.find("--seed"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST(DistCommand, UnknownNameFallsBackToAConstantWithTheRunsMessage) {
    Outcome o = run_cellsim({"dist", "no_such_dist (4, 2)", "-n", "50"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("message at t=0.000000 in kernel: Unable to load specified distribution "
                         "\"no_such_dist (4.00, 2.00)\"."),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(has_line(o.err, "    Loading a \"constant (4.00)\" distribution instead.")) << o.err;
    EXPECT_NE(mean_row(o.out).find(" 4 "), std::string::npos) << o.out;
}

// The library has formulas for some distributions only; for the others it
// says so and returns an argument, which must not be shown as a moment.
TEST(DistCommand, MomentsWithoutAFormulaAreNotKnownOthersAreComputed) {
    struct Case {
        const char* text;
        const char* mean;  // the computed column, or "not known"
        const char* variance;
    };
    for (const Case& c :
         {Case{"gamma (2, 3)", "not known", "not known"}, Case{"lognormal (2, 1)", "not known", "not known"},
          Case{"uniform (0, 6)", "3", "3"}, Case{"exponential (2)", "2", "4"}}) {
        Outcome o = run_cellsim({"dist", c.text, "-n", "50"});
        EXPECT_EQ(o.status, 0) << c.text << o.err;
        EXPECT_TRUE(mean_row(o.out).ends_with(std::string(" ") + c.mean)) << c.text << "\n" << o.out;
        const size_t at = o.out.find("\n  variance ");
        ASSERT_NE(at, std::string::npos) << o.out;
        const std::string row = o.out.substr(at + 1, o.out.find('\n', at + 1) - at - 1);
        EXPECT_TRUE(row.ends_with(std::string(" ") + c.variance)) << c.text << "\n" << o.out;
        const bool unknown = std::string(c.mean) == "not known";
        EXPECT_EQ(o.err.find("Unknown Distribution: Returning first argument as mean") != std::string::npos, unknown)
            << o.err;
    }
}

TEST(DistCommand, UnreadableDataFileWarnsThenEndsOnceAtTheFirstDraw) {
    Outcome o = run_cellsim({"dist", "scripted /nonexistent-dir/gaps.txt", "-n", "100"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("warning at t=0.000000 in kernel: Unable to read file: \"/nonexistent-dir/gaps.txt\""),
              std::string::npos)
        << o.err;
    size_t ends = 0;
    for (size_t at = o.err.find("end at t="); at != std::string::npos; at = o.err.find("end at t=", at + 1)) ++ends;
    EXPECT_EQ(ends, 1u) << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
