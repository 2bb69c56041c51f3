// Loading distributions from their text form, the shared cache, scripted
// data files and the constant fallback, against the fake kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dist/dist.h"
#include "fake_kernel.h"
#include "scripted_uniform.h"

namespace {

using fake_kernel::state;

// Drives the loader against a fake kernel that logs loads, messages, warnings and run ends, so a
// test can check both the handle it gets and what the kernel was asked for. Tests on the fixture
// start from a reset of that shared state, because they compare whole log sizes. A parametric text
// ends as a kernel distribution, a Pareto procedure, a constant fallback or a refusal with a null
// handle; scripted files bypass the cache and give each load its own handle. The closing tests
// exercise the argument splitter alone, without the fixture.
const std::vector<std::string> kernel_names = {"exponential", "uniform", "normal", "erlang", "weibull", "constant"};

class Loading : public ::testing::Test {
protected:
    // Runs before each test body. A test that needs another name list calls reset again before its
    // first load, since the loader fetches the list once per run and would not notice a later
    // change.
    void SetUp() override { fake_kernel::reset(kernel_names); }
};

// The fake records an end with four line slots. The loader fills two of them, and the unused ones
// are expected as "(null)"; leaving them out would make the vector comparison fail.
std::vector<std::string> failure_lines(const std::string& text) {
    return {"Error loading distribution \"" + text + "\"", "Please check the input string .....", "(null)", "(null)"};
}

// ---- The text form ---------------------------------------------------------

enum class Served { Kernel, Pareto, Constant, Refused };

// The expected numbers are those after scaling, so "exponential (30)" with scale 2 expects 60.
// Because 0 selects the plain loader, the table cannot express scaling by zero. For a refused text
// the name and numbers are placeholders that the test does not read.
struct TextCase {
    const char* text;
    double scale;  // 0: oms_dist_load_from_string, else the scaled loader
    Served served;
    const char* name;  // name, first and second of the handle
    double first, second;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"' << (c.scale != 0.0 ? " scaled" : ""); }

DistHandle* load(const TextCase& c) {
    return c.scale == 0.0 ? oms_dist_load_from_string(c.text) : oms_dist_scaled_load_from_string(c.text, c.scale);
}

// GoogleTest needs unique names made of letters, digits and underscores. The index provides the
// uniqueness: "exponential (30)" and "exponential (.5)" lose their punctuation, and the 63- and
// 64-letter names become equal once the loop stops at 40 characters. The cast matters because
// isalnum is undefined for negative char values.
std::string text_case_name(const ::testing::TestParamInfo<TextCase>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.text; *p && name.size() < 40; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    if (info.param.scale != 0.0) name += "_scaled";
    return name;
}

// These two names sit on either side of the length limit: 63 characters load, 64 are refused. The
// strings live at namespace scope because the table keeps their c_str() pointers, which must stay
// valid while the cases run.
const std::string name63(63, 'd');
const std::string name64(64, 'd');
const std::string text63 = name63 + " (1)";
const std::string text64 = name64 + " (1)";

class TextForm : public Loading, public ::testing::WithParamInterface<TextCase> {};

// A refusal is checked first and returns early, since there is no handle to look into. The other
// outcomes share the checks on name, arguments and holder count, then differ in what reached the
// kernel.
TEST_P(TextForm, LoadsOrEndsTheRun) {
    const TextCase& c = GetParam();
    DistHandle* h = load(c);
    // The fake records the end and lets the call return, which is why the null result can be seen
    // here. The lines quote the text as it was given, also for a scaled load, and the kernel is
    // not asked for anything.
    if (c.served == Served::Refused) {
        EXPECT_EQ(h, nullptr);
        ASSERT_EQ(state().ends.size(), 1u);
        EXPECT_EQ(state().ends[0].lines, failure_lines(c.text));
        EXPECT_TRUE(state().loads.empty());
        return;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(state().ends.empty());
    EXPECT_STREQ(h->name, c.name);
    EXPECT_EQ(h->u.args.first, c.first);
    EXPECT_EQ(h->u.args.second, c.second);
    EXPECT_EQ(h->reference_count, 1);
    switch (c.served) {
        case Served::Kernel:
            ASSERT_EQ(state().loads.size(), 1u);
            EXPECT_EQ(state().loads[0].name, c.name);
            EXPECT_EQ(state().loads[0].first, c.first);
            EXPECT_EQ(state().loads[0].second, c.second);
            EXPECT_NE(h->kernel_dist, nullptr);
            EXPECT_TRUE(state().messages.empty());
            break;
        // The handle points straight at a library procedure, so there is no kernel distribution
        // behind it and nothing for the kernel to log.
        case Served::Pareto:
            EXPECT_EQ(h->kernel_dist, nullptr);
            EXPECT_EQ(h->outcome.args, oms_dist_pareto_outcome);
            EXPECT_TRUE(state().loads.empty());
            EXPECT_TRUE(state().messages.empty());
            break;
        // The handle keeps the requested name and both arguments, while the kernel is asked for a
        // constant of the first one. For "foo (3, 4)" the handle says foo, 3, 4, the kernel sees
        // constant, 3, 0, and a draw gives 3.
        case Served::Constant:
            ASSERT_EQ(state().loads.size(), 1u);
            EXPECT_EQ(state().loads[0].name, "constant");
            EXPECT_EQ(state().loads[0].first, c.first);
            EXPECT_EQ(state().loads[0].second, 0.0);
            EXPECT_EQ(state().messages.size(), 1u);
            EXPECT_EQ(oms_dist_outcome(h), c.first);
            break;
        case Served::Refused: break;
    }
}

// Numbers are read as far as they make sense: "30abc" gives 30, "5e" gives 5, and "abc", "inf" and
// "0x10" give 0. Arguments after the second are dropped. Placeholder words such as "mean" must
// match whole and in lower case to cause a refusal; "Mean" and "meaning" are merely text that
// converts to 0. The word "success_prob" is refused by the scaled loader only. Scaling touches the
// first argument alone: "uniform (2, 6)" times 10 becomes 20 and 6.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextForm,
    ::testing::Values(TextCase{"exponential (30)", 0, Served::Kernel, "exponential", 30, 0},
                      TextCase{"exponential(30)", 0, Served::Kernel, "exponential", 30, 0},
                      TextCase{"  exponential ( 30 )  ", 0, Served::Kernel, "exponential", 30, 0},
                      TextCase{"uniform (2, 6)", 0, Served::Kernel, "uniform", 2, 6},
                      TextCase{"uniform (2,6,9,10)", 0, Served::Kernel, "uniform", 2, 6},
                      TextCase{"exponential", 0, Served::Kernel, "exponential", 0, 0},
                      TextCase{"exponential (3e1)", 0, Served::Kernel, "exponential", 30, 0},
                      TextCase{"exponential (-2.5E-1)", 0, Served::Kernel, "exponential", -0.25, 0},
                      TextCase{"exponential (30abc)", 0, Served::Kernel, "exponential", 30, 0},
                      TextCase{"exponential (abc)", 0, Served::Kernel, "exponential", 0, 0},
                      TextCase{"exponential (inf)", 0, Served::Kernel, "exponential", 0, 0},
                      TextCase{"exponential (0x10)", 0, Served::Kernel, "exponential", 0, 0},
                      TextCase{"exponential (.5)", 0, Served::Kernel, "exponential", 0.5, 0},
                      TextCase{"exponential (5e)", 0, Served::Kernel, "exponential", 5, 0},
                      TextCase{"normal (Mean, 1)", 0, Served::Kernel, "normal", 0, 1},
                      TextCase{"normal (meaning, 1)", 0, Served::Kernel, "normal", 0, 1},
                      TextCase{"normal (1, Variance)", 0, Served::Kernel, "normal", 1, 0},
                      TextCase{"exponential (1, success_prob)", 0, Served::Kernel, "exponential", 1, 0},
                      TextCase{"exponential (1, success_prob)", 2, Served::Refused, "", 0, 0},
                      TextCase{"exponential (30)", 2, Served::Kernel, "exponential", 60, 0},
                      TextCase{"uniform (2, 6)", 10, Served::Kernel, "uniform", 20, 6},
                      TextCase{"oms_pareto (2, 3)", 0, Served::Pareto, "oms_pareto", 2, 3},
                      TextCase{"oms_pareto (2, 3)", 2, Served::Pareto, "oms_pareto", 4, 3},
                      // Two words: "smoothed" is the name and "pareto" the first argument.
                      TextCase{"smoothed pareto (1, 2)", 0, Served::Constant, "smoothed", 0, 1},
                      TextCase{"foo (3, 4)", 0, Served::Constant, "foo", 3, 4},
                      TextCase{text63.c_str(), 0, Served::Constant, name63.c_str(), 1, 0},
                      TextCase{text64.c_str(), 0, Served::Refused, "", 0, 0},
                      TextCase{"unset", 0, Served::Refused, "", 0, 0},
                      TextCase{"unset (1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"unset", 3, Served::Refused, "", 0, 0}, TextCase{"", 0, Served::Refused, "", 0, 0},
                      TextCase{" ( , ) ", 0, Served::Refused, "", 0, 0},
                      TextCase{"scripted", 0, Served::Refused, "", 0, 0},
                      TextCase{"scripted a.txt b.txt", 0, Served::Refused, "", 0, 0},
                      TextCase{"normal (mean, 1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"erlang (order, 1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"uniform (min, 1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"weibull (location, 1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"weibull (shape, 1)", 0, Served::Refused, "", 0, 0},
                      TextCase{"normal (1, variance)", 0, Served::Refused, "", 0, 0},
                      TextCase{"weibull (1, shape)", 0, Served::Refused, "", 0, 0},
                      TextCase{"uniform (1, max)", 0, Served::Refused, "", 0, 0},
                      TextCase{"weibull (1, scale)", 0, Served::Refused, "", 0, 0},
                      TextCase{"normal (mean, variance)", 3, Served::Refused, "", 0, 0},
                      TextCase{"uniform (1, max)", 3, Served::Refused, "", 0, 0},
                      // Placeholders count only in their own position.
                      TextCase{"normal (variance, mean)", 0, Served::Kernel, "normal", 0, 0}),
    text_case_name);

// ---- The cache -----------------------------------------------------------------

TEST_F(Loading, SameTextSharesOneHandleAndOneSequence) {
    // A repeated load adds a holder instead of a distribution, so two loads leave a count of 2 but
    // a single entry in the kernel's load log.
    DistHandle* a = oms_dist_load_from_string("exponential (30)");
    DistHandle* b = oms_dist_load_from_string("exponential (30)");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->reference_count, 2);
    EXPECT_EQ(state().loads.size(), 1u);
    // The fake draws first, first + 1, ...: both holders advance one sequence.
    EXPECT_EQ(oms_dist_outcome(a), 30.0);
    EXPECT_EQ(oms_dist_outcome(b), 31.0);
    EXPECT_EQ(oms_dist_outcome(a), 32.0);
}

TEST_F(Loading, EqualValuesWrittenDifferentlyShareAHandle) {
    // Sharing goes by name and converted numbers, not by spelling. In "exponential(30,0)" the
    // comma separates two arguments, and an explicit second 0 equals a missing one.
    const char* same[] = {"exponential (30)",      "exponential (30.0)", "exponential (3e1)",
                          "exponential (+30.000)", "exponential(30,0)",  "exponential (30, 0e5)"};
    DistHandle* first = oms_dist_load_from_string(same[0]);
    for (const char* text : same) EXPECT_EQ(oms_dist_load_from_string(text), first) << text;
    // The handle is loaded once before the loop and six more times inside it, where the first text
    // comes round again, so the count is 7.
    EXPECT_EQ(first->reference_count, 1 + static_cast<int>(std::size(same)));

    // A difference in either the second argument or the name is enough for a separate handle. With
    // the shared one that makes three kernel loads.
    DistHandle* other_second = oms_dist_load_from_string("exponential (30, 1)");
    DistHandle* other_name = oms_dist_load_from_string("erlang (30)");
    EXPECT_NE(other_second, first);
    EXPECT_NE(other_name, first);
    EXPECT_EQ(other_second->reference_count, 1);
    EXPECT_EQ(state().loads.size(), 3u);
}

TEST_F(Loading, ScaledAndPlainLoadsShareByTheirFinalArguments) {
    // The scale is applied before the cache is searched: 30 times 2 is 60, which finds the plain
    // handle. Searching with the unscaled 30 would miss it.
    DistHandle* plain = oms_dist_load_from_string("exponential (60)");
    EXPECT_EQ(oms_dist_scaled_load_from_string("exponential (30)", 2.0), plain);
    EXPECT_EQ(plain->reference_count, 2);
}

TEST_F(Loading, UnknownNameFallsBackToAConstantAndSaysSoOnce) {
    DistHandle* a = oms_dist_load_from_string("foo (3, 4)");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(state().messages.size(), 1u);
    // The message writes both arguments with two decimals, however they were spelled in the text.
    EXPECT_EQ(state().messages[0].lines,
              (std::vector<std::string>{"Unable to load specified distribution \"foo (3.00, 4.00)\".",
                                        "Loading a \"constant (3.00)\" distribution instead."}));
    EXPECT_STREQ(a->name, "foo");
    // Repeated draws stay at 3, unlike the fake's other distributions, which count upwards.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(oms_dist_outcome(a), 3.0);

    DistHandle* b = oms_dist_load_from_string("foo (3, 4)");
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->reference_count, 2);
    EXPECT_EQ(state().messages.size(), 1u);  // the cached handle brings no new message
    EXPECT_EQ(state().loads.size(), 1u);
}

TEST_F(Loading, ListedNameTheKernelRefusesFallsBackToo) {
    // The name is still in the kernel's list, so the loader does ask for it. The fake logs refused
    // attempts too, which is why two loads are expected: the failed weibull, then the constant.
    state().refused = {"weibull"};
    DistHandle* h = oms_dist_load_from_string("weibull (2, 5)");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(state().loads.size(), 2u);
    EXPECT_EQ(state().loads[0].name, "weibull");
    EXPECT_EQ(state().loads[1].name, "constant");
    EXPECT_EQ(state().messages.size(), 1u);
    EXPECT_EQ(oms_dist_outcome(h), 2.0);
}

TEST_F(Loading, ParetoProceduresDrawThroughOutcome) {
    DistHandle* pareto = oms_dist_load_from_string("oms_pareto (2, 1.5)");
    // This name contains a space, which the text form would split into a name and an argument, so
    // it can only be given through the direct loader.
    DistHandle* smoothed = oms_dist_load("smoothed pareto", 3.0, 2.0);
    ASSERT_NE(smoothed, nullptr);
    EXPECT_EQ(smoothed->kernel_dist, nullptr);
    EXPECT_EQ(smoothed->outcome.args, oms_dist_smoothed_pareto_outcome);
    EXPECT_TRUE(state().messages.empty());

    // The first draw skips 0.0, for which the power would be infinite, and uses 0.3, giving about
    // 4.46. The smoothed procedure then takes one number per draw: 0.5 leads to its logarithmic
    // branch and 0.05 to its power-law tail.
    scripted_uniform::script({0.0, 0.3, 0.5, 0.05});
    EXPECT_EQ(oms_dist_outcome(pareto), std::pow(0.3, -1.0 / 1.5) * 2.0);
    EXPECT_EQ(oms_dist_outcome(smoothed), std::log(0.5) * -1.0 * 3.0 / 2.0);
    EXPECT_EQ(oms_dist_outcome(smoothed), std::pow(0.05, -1.0 / 2.0) * (std::exp(-1.0) * 3.0));
    // An empty script shows that the skipped zero and the three used numbers were all the draws
    // consumed.
    EXPECT_EQ(scripted_uniform::left(), 0);
}

TEST_F(Loading, DestroyGivesUpOneHolder) {
    DistHandle* h = oms_dist_load_from_string("exponential (5)");
    oms_dist_load_from_string("exponential (5)");
    oms_dist_destroy(h);
    EXPECT_EQ(h->reference_count, 1);
    EXPECT_EQ(oms_dist_load_from_string("exponential (5)"), h);  // still cached
    EXPECT_EQ(h->reference_count, 2);
    oms_dist_destroy(h);
    oms_dist_destroy(h);  // the last holder: out of the cache
    EXPECT_EQ(state().loads.size(), 1u);
    // The old handle is not read any more after its last holder has gone. Pointers are not
    // compared either, because a new allocation may reuse the old address; the count of 1 and the
    // second kernel load show that this handle is new.
    DistHandle* again = oms_dist_load_from_string("exponential (5)");
    EXPECT_EQ(again->reference_count, 1);
    EXPECT_EQ(state().loads.size(), 2u);  // a new handle with a new kernel distribution
}

TEST_F(Loading, NameListIsFetchedOnceAndTokenListsAreReleased) {
    oms_dist_load_from_string("exponential (1)");
    // The baseline is taken after the first load because the fetched name list stays alive from
    // then on. Measured earlier, it would make that list look like a leak.
    int lists_after_first = state().live_lists;
    // These loads cover a listed name, a fallback, a refusal and a cache hit, so token lists must
    // be released on each of those routes.
    oms_dist_load_from_string("uniform (1, 2)");
    oms_dist_load_from_string("foo (1)");
    oms_dist_load_from_string("unset");
    oms_dist_load_from_string("exponential (1)");
    EXPECT_EQ(state().name_list_kinds, std::vector<int>{15});
    EXPECT_EQ(state().live_lists, lists_after_first);
}

TEST_F(Loading, NameSearchStartsWhereTheLastMatchWas) {
    fake_kernel::reset({"a", "b", "exponential", "c"});
    // Each text differs from the earlier ones, so no step can be answered by a handle that an
    // earlier step left in the cache.
    struct {
        const char* text;
        int probes;  // name-list entries compared
    } steps[] = {
        {"exponential (1)", 3},                  // positions 0, 1, 2
        {"exponential (2)", 1},                  // found at its first probe
        {"c (1)", 2},                            // 2, 3
        {"a (1)", 2},                            // 3, 0
        {"a (2)", 1},           {"zzz (1)", 4},  // all of them, then the constant
        {"a (3)", 1},                            // a failed search leaves the index
    };
    for (const auto& step : steps) {
        // The fake's probe counter runs on through the whole test, so each step is judged by the
        // difference it makes.
        int before = state().name_list_probes;
        ASSERT_NE(oms_dist_load_from_string(step.text), nullptr);
        EXPECT_EQ(state().name_list_probes - before, step.probes) << step.text;
    }
}

TEST_F(Loading, EmptyNameListServesEverythingAsConstantOrPareto) {
    // With no names to compare there are no probes, and even a familiar name such as exponential
    // becomes a constant of its first argument.
    fake_kernel::reset({});
    DistHandle* h = oms_dist_load_from_string("exponential (7)");
    EXPECT_EQ(state().name_list_probes, 0);
    EXPECT_EQ(state().messages.size(), 1u);
    EXPECT_EQ(oms_dist_outcome(h), 7.0);
}

TEST_F(Loading, ANewRunStartsAFreshCache) {
    DistHandle* first = oms_dist_load_from_string("exponential (30)");
    EXPECT_EQ(oms_dist_outcome(first), 30.0);
    // Changing the run id is what marks a new run here. The fake's logs are not cleared, so the
    // sizes below cover both runs: two kernel loads and two fetches of the name list.
    state().run_id += 1;
    DistHandle* second = oms_dist_load_from_string("exponential (30)");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->reference_count, 1);
    EXPECT_EQ(state().loads.size(), 2u);  // the earlier run's kernel distribution is not reused
    EXPECT_EQ(state().name_list_kinds.size(), 2u);
    // A draw of 30 rather than 31 shows that the sequence started over with the new handle.
    EXPECT_EQ(oms_dist_outcome(second), 30.0);
}

TEST_F(Loading, DirectLoadOfAnOverlongNameEndsTheRun) {
    // The direct loader has no text to quote, so the failure names just the distribution, without
    // its arguments.
    EXPECT_EQ(oms_dist_load(name64.c_str(), 1.0, 2.0), nullptr);
    ASSERT_EQ(state().ends.size(), 1u);
    EXPECT_EQ(state().ends[0].lines, failure_lines(name64));
    // The same name cut to 63 characters is a distribution of its own.
    DistHandle* h63 = oms_dist_load(name63.c_str(), 1.0, 2.0);
    ASSERT_NE(h63, nullptr);
    EXPECT_EQ(h63->reference_count, 1);
}

// ---- Scripted data files ---------------------------------------------------------

TEST_F(Loading, ScriptedFileIsReplayedInOrderAndWraps) {
    // Files are entries in the fake, keyed by the name the loader asks for, so no real file is
    // opened.
    state().files["calls.txt"] = {"1", "2", "3"};
    DistHandle* h = oms_dist_load_from_string("scripted calls.txt");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->name, "scripted");
    EXPECT_EQ(h->reference_count, 1);
    std::vector<double> drawn;
    for (int i = 0; i < 5; ++i) drawn.push_back(oms_dist_outcome(h));
    EXPECT_EQ(drawn, (std::vector<double>{1, 2, 3, 1, 2}));

    // Every load reads the file again into a handle of its own.
    DistHandle* other = oms_dist_load_from_string("scripted (calls.txt)");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, h);
    EXPECT_EQ(oms_dist_outcome(other), 1.0);
    // Five draws have already been made from h, so its next value is the third entry, while the
    // other handle starts at the first. Each handle keeps its own position in the data.
    EXPECT_EQ(oms_dist_outcome(h), 3.0);
    EXPECT_TRUE(state().loads.empty());
    EXPECT_TRUE(state().ends.empty());

    // Not in the cache: releasing them leaves parametric sharing alone.
    DistHandle* parametric = oms_dist_load_from_string("exponential (1)");
    oms_dist_destroy(h);
    oms_dist_destroy(other);
    EXPECT_EQ(oms_dist_load_from_string("exponential (1)"), parametric);
}

TEST_F(Loading, ScriptedEntriesConvertLikeArguments) {
    // Leading blanks are skipped and trailing letters ignored. An entry without a number still
    // takes its place in the sequence as 0 instead of being dropped, so the entries after it do
    // not move up.
    state().files["mixed.txt"] = {"1.5", "2e1", "x", " 4", "7abc"};
    DistHandle* h = oms_dist_load_from_file("scripted", "mixed.txt");
    std::vector<double> drawn;
    for (int i = 0; i < 5; ++i) drawn.push_back(oms_dist_outcome(h));
    EXPECT_EQ(drawn, (std::vector<double>{1.5, 20, 0, 4, 7}));
}

TEST_F(Loading, UnreadableFileWarnsAndItsFirstDrawEndsTheRun) {
    DistHandle* h = oms_dist_load_from_string("scripted missing.txt");
    ASSERT_NE(h, nullptr);
    // Loading alone must not end the run: a file that cannot be read costs a warning, and the end
    // is put off until somebody draws.
    EXPECT_TRUE(state().ends.empty());
    ASSERT_EQ(state().minor_warnings.size(), 1u);
    EXPECT_EQ(
        state().minor_warnings[0].lines,
        (std::vector<std::string>{"Unable to read file: \"missing.txt\". Please check the name of the file you entered",
                                  "Use \"cellsim find-model missing.txt\" to verify that",
                                  "file is contained in one of the directories in your \"model_dirs\"."}));
    // The 0.0 is visible because the fake returns from the end call.
    EXPECT_EQ(oms_dist_outcome(h), 0.0);
    ASSERT_EQ(state().ends.size(), 1u);
    EXPECT_NE(state().ends[0].lines[0].find("\"missing.txt\""), std::string::npos) << state().ends[0].lines[0];
    oms_dist_destroy(h);
}

TEST_F(Loading, EmptyFileEndsTheRunAtItsFirstDraw) {
    // An empty file can be read, so it brings no warning, and its end message differs from that of
    // a missing file.
    state().files["empty.txt"] = {};
    DistHandle* h = oms_dist_load_from_string("scripted empty.txt");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(state().minor_warnings.empty());
    EXPECT_EQ(oms_dist_outcome(h), 0.0);
    ASSERT_EQ(state().ends.size(), 1u);
    EXPECT_EQ(state().ends[0].lines[0], "Scripted distribution file \"empty.txt\" holds no values to draw from.");
}

TEST_F(Loading, HandleWithNothingToDrawFromEndsTheRun) {
    // An unknown name falls back to a constant, and refusing that as well leaves a handle with no
    // source of draws. Loading still returns it, and the run ends at the first draw.
    state().refused = {"constant"};  // even the fallback cannot be loaded
    DistHandle* h = oms_dist_load_from_string("foo (2)");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kernel_dist, nullptr);
    EXPECT_EQ(oms_dist_outcome(h), 0.0);
    ASSERT_EQ(state().ends.size(), 1u);
    EXPECT_EQ(state().ends[0].lines[0], "Distribution \"foo\" could not be loaded: no outcome to draw from.");
}

// ---- Message lines --------------------------------------------------------------

TEST_F(Loading, MessageLinesAreCutAt127Characters) {
    // The name is 311 characters long, far over the limit of 63, so the load is refused and its
    // message has to quote an overlong text.
    const std::string long_text = "exponential" + std::string(300, 'x') + " (1)";
    EXPECT_EQ(oms_dist_load_from_string(long_text.c_str()), nullptr);
    ASSERT_EQ(state().ends.size(), 1u);
    EXPECT_EQ(state().ends[0].lines[0].size(), 127u);
    EXPECT_EQ(state().ends[0].lines[0], failure_lines(long_text)[0].substr(0, 127));

    // Written with two decimals, 1e300 has 301 digits before the point, so a name of legal length
    // still overflows the message line.
    oms_dist_load(name63.c_str(), 1e300, -1e300);
    ASSERT_EQ(state().messages.size(), 1u);
    for (const auto& line : state().messages[0].lines) EXPECT_LE(line.size(), 127u);
    // The fixed wording up to the quote takes 39 characters, so the fortieth is the first letter
    // of the name: the cut keeps the start of the line.
    EXPECT_EQ(state().messages[0].lines[0].substr(0, 40), "Unable to load specified distribution \"d");

    const std::string long_path = std::string(200, 'p') + ".txt";
    oms_dist_load_from_file("scripted", long_path.c_str());
    ASSERT_EQ(state().minor_warnings.size(), 1u);
    for (const auto& line : state().minor_warnings[0].lines) EXPECT_LE(line.size(), 127u);
}

// ---- oms_dist_parameters_get ----------------------------------------------------

TEST(ParametersGet, ReadsUpToTwoNumbers) {
    // Blanks, commas, colons and semicolons all separate, and a run of them counts as one:
    // "1,,;;2" gives 1 and 2. A word that is no number still uses up its position, so "x 4" gives
    // 0 and 4.
    struct {
        const char* text;
        double first, second;
    } cases[] = {
        {"3, 4", 3, 4},   {"3:4;5", 3, 4},      {"  7  ", 7, 0}, {"", 0, 0},    {"x 4", 0, 4},
        {"1,,;;2", 1, 2}, {"2.5e1 -1", 25, -1}, {";;", 0, 0},    {"8 y", 8, 0},
    };
    for (const auto& c : cases) {
        // The splitter writes into its input, so each case works on a copy.
        std::string text = c.text;
        // Starting from -99 shows that a missing number is stored as 0 and the caller's value is
        // not simply left alone.
        double first = -99, second = -99;
        oms_dist_parameters_get(text.data(), &first, &second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST(ParametersGet, WritesTerminatorsAndLeavesOtherSplitsAlone) {
    char text[] = "3, 4";
    double first, second;
    oms_dist_parameters_get(text, &first, &second);
    EXPECT_EQ(std::string(text), "3");  // split in place

    // A caller in the middle of its own strtok split keeps its place.
    char outer[] = "alpha beta gamma";
    // Plain strtok remembers its place in one hidden variable. If the splitter used it too, the
    // loop below would go on in the inner text and lose "beta" and "gamma".
    std::vector<std::string> words{strtok(outer, " ")};
    char inner[] = "5;6";
    oms_dist_parameters_get(inner, &first, &second);
    for (char* w = strtok(nullptr, " "); w; w = strtok(nullptr, " ")) words.push_back(w);
    EXPECT_EQ(words, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(first, 5.0);
    EXPECT_EQ(second, 6.0);
}

}  // namespace
