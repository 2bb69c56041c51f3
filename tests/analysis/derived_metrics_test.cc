// Derived metrics: references to scalars, evaluation, errors.
#include <cmath>

#include <gtest/gtest.h>

#include "analysis/derived_metrics.h"

using namespace cellsim;
using namespace cellsim::analysis;

namespace {
// "blockage" is written by two modules on purpose, so that its bare name is ambiguous, while the
// other names have one writer each. Adding a second writer of one of those would break the bare
// references in the tests below.
const std::vector<ScalarRecord> run_scalars = {
    {"net.queue", "newcall_drop", 25, false},
    {"net.queue", "newcall_total", 1950, false},
    {"net.queue", "Input Stream 0.Packets Received (packets)", 1000, true},
    {"net.source", "Erlangs", 62.5, false},
    {"net.queue", "blockage", 2.5, false},
    {"net.other", "blockage", 7.5, false},
};

// Evaluates `expr` as the single metric "x" against run_scalars. What evaluate reports goes to
// `problems` when given, so a caller can check the value and the complaints of the same
// evaluation.
double eval_one(const std::string& expr, std::vector<std::string>* problems = nullptr) {
    DerivedMetrics m({{"x", expr, {"s.toml", 3, 1}}});
    auto out = m.evaluate(run_scalars, problems);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].module, "metrics");
    EXPECT_EQ(out[0].name, "x");
    return out[0].value;
}
}  // namespace

// The same scalar is reached with and without its module, with and without braces: 25 / 1000 =
// 0.025 both ways. Braces are used where a name holds spaces or dots. The ambiguous "blockage"
// becomes usable once its module is given: 7.5 - 2.5 = 5.
TEST(DerivedMetrics, ReferencesByModuleAndNameBareAndBraced) {
    struct Case {
        const char* expr;
        double value;
    } cases[] = {
        {"{net.queue:newcall_drop} / {net.queue:Input Stream 0.Packets Received (packets)}", 0.025},
        {"newcall_drop / {Input Stream 0.Packets Received (packets)}", 0.025},
        {"{newcall_drop} * 2 + Erlangs", 112.5},
        {"{net.other:blockage} - {net.queue:blockage}", 5},
        {"newcall_drop > 10 ? 1 : 0", 1},
        {"min(newcall_drop, 3) + sqrt(4)", 5},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        EXPECT_DOUBLE_EQ(eval_one(c.expr, &problems), c.value) << c.expr;
        EXPECT_TRUE(problems.empty()) << c.expr << ": " << (problems.empty() ? "" : problems[0]);
    }
}

// Three failures: a name its module lacks, a bare name with two writers, and a bare name with
// none. The NaN has to survive the arithmetic around it, and each expression reports exactly one
// problem.
TEST(DerivedMetrics, MissingOrAmbiguousReferencesGiveNaNAndAProblem) {
    for (const char* expr : {"{net.queue:no such} + 1", "blockage * 2", "nosuch"}) {
        std::vector<std::string> problems;
        EXPECT_TRUE(std::isnan(eval_one(expr, &problems))) << expr;
        ASSERT_EQ(problems.size(), 1u) << expr;
    }
    // The ambiguous case must also say why it failed, so that it can be told from a missing name.
    std::vector<std::string> problems;
    eval_one("blockage", &problems);
    EXPECT_NE(problems[0].find("several modules"), std::string::npos) << problems[0];
}

// A reference finds every scalar it can name, whatever the colons in the
// scalar's and the module's names, and a bare name written twice (by two
// modules, or by a module and an earlier metric) is ambiguous.
TEST(DerivedMetrics, ReferencesFindNamesWithColonsAndSeeEveryWriterOfABareName) {
    // The colons make the split between module and name uncertain. {m:x:y} resolves only as module
    // "m" with name "x:y", and {m:x:z} only as module "m:x" with name "z". {y} finds nothing,
    // since the tail of a name is not a name.
    const std::vector<ScalarRecord> s = {{"m", "x:y", 3, false},
                                         {"n", "a", 2, false},
                                         {"m:x", "z", 5, false},
                                         {"p", "Erlangs", 1, false},
                                         {"q", "unused", 9, false}};
    struct Case {
        const char* expr;
        double value;  // NaN: a problem
    } cases[] = {
        {"{m:x:y}", 3}, {"{x:y}", 3}, {"{m:x:z}", 5}, {"{z} + a", 7}, {"{n:a} * {m:x:y}", 6}, {"{y}", NAN},
    };
    for (const Case& c : cases) {
        DerivedMetrics m(std::vector<DerivedMetric>{DerivedMetric{"r", c.expr, {}}});
        std::vector<std::string> problems;
        const double v = m.evaluate(s, &problems)[0].value;
        // NaN compares unequal to itself, so the expected failures need their own branch.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.expr;
            EXPECT_EQ(problems.size(), 1u) << c.expr;
        } else {
            EXPECT_DOUBLE_EQ(v, c.value) << c.expr;
            EXPECT_TRUE(problems.empty()) << c.expr;
        }
    }
    // The first metric reads p's Erlangs (1 * 2 = 2) and is itself named "Erlangs". The bare name
    // in the second then has two writers, so only that one fails, and the single problem is its
    // own.
    DerivedMetrics shadowing({{"Erlangs", "{p:Erlangs} * 2", {}}, {"twice", "{Erlangs}", {}}});
    std::vector<std::string> problems;
    const std::vector<DerivedScalar> out = shadowing.evaluate(s, &problems);
    EXPECT_DOUBLE_EQ(out[0].value, 2);
    EXPECT_TRUE(std::isnan(out[1].value));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("several modules"), std::string::npos) << problems[0];
}

// Division follows floating-point rules: 1 / 0 is infinite and 0 / 0 is NaN. A reference that
// resolves to zero is thus not treated like a missing one.
TEST(DerivedMetrics, ZeroDenominatorIsInfinityOrNaNLikeTheModels) {
    std::vector<ScalarRecord> s = {{"q", "a", 1, false}, {"q", "zero", 0, false}};
    DerivedMetrics m({{"r", "a / zero", {}}, {"n", "zero / zero", {}}});
    auto out = m.evaluate(s);
    EXPECT_TRUE(std::isinf(out[0].value));
    EXPECT_TRUE(std::isnan(out[1].value));
}

// Declaration order counts: the first metric's 25 / 1000 = 0.025 must exist before the second
// turns it into 2.5.
TEST(DerivedMetrics, LaterMetricsReferToEarlierOnes) {
    DerivedMetrics m({{"blocking probability", "{net.queue:newcall_drop} / 1000", {}},
                      {"percent", "{blocking probability} * 100", {}}});
    auto out = m.evaluate(run_scalars);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[1].value, 2.5);
}

// The constructor itself must throw, so a bad formula is found before there is a run to evaluate.
// The message carries the metric's location as file:line:column, along with its quoted name.
TEST(DerivedMetrics, SyntaxErrorsNameTheMetricAndWhere) {
    for (const char* bad : {"newcall_drop +", "{unclosed", "closed}", "{}", "(1"}) {
        try {
            DerivedMetrics m({{"bad one", bad, {"s.toml", 12, 3}}});
            ADD_FAILURE() << "accepted " << bad;
        } catch (const ScenarioError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("s.toml:12:3"), std::string::npos) << what;
            EXPECT_NE(what.find("\"bad one\""), std::string::npos) << what;
        }
    }
}

// The check needs no scalars: it works from the references in the formulas, and follows a
// reference to another metric down to the scalars behind it.
TEST(DerivedMetrics, MixingTheWindowWithTheWholeRunIsRefusedNamingBoth) {
    struct Case {
        std::vector<DerivedMetric> metrics;
        const char* window;  // the references the error names; nullptr: accepted
        const char* whole;
    } cases[] = {
        {{{"p", "{net.queue:newcall_drop (window)} / {net.queue:Input Stream 0.Packets Received (packets)}", {}}},
         "{net.queue:newcall_drop (window)}",
         "{net.queue:Input Stream 0.Packets Received (packets)}"},
        {{{"p", "newcall_drop / {Input Stream 0.Packets Received (packets) (window)}", {}}},
         "{Input Stream 0.Packets Received (packets) (window)}",
         "{newcall_drop}"},
        // Through metrics referenced by name, as a probability's parts are.
        {{{"p (events)", "{net.queue:newcall_drop (window)}", {}},
          {"p (trials)", "{net.queue:newcall_total}", {}},
          {"p", "{metrics:p (events)} / {metrics:p (trials)}", {}}},
         "{net.queue:newcall_drop (window)}",
         "{net.queue:newcall_total}"},
        {{{"a", "{newcall_drop (window)}", {}}, {"b", "{a} / newcall_total", {}}},
         "{newcall_drop (window)}",
         "{newcall_total}"},
        // One span each, or values that have no span: accepted.
        {{{"p", "{newcall_drop (window)} / {Input Stream 0.Packets Received (packets) (window)}", {}}},
         nullptr,
         nullptr},
        {{{"p", "newcall_drop / {Input Stream 0.Packets Received (packets)}", {}}}, nullptr, nullptr},
        {{{"p", "{newcall_drop (window)} / ({simulation:warm-up (s)} + {net.source:Erlangs} + {transient share})", {}}},
         nullptr,
         nullptr},
        {{{"a", "{newcall_drop (window)}", {}}, {"b", "newcall_total", {}}}, nullptr, nullptr},
    };
    // In each case the last metric is the one that mixes the spans, so it is the one the error
    // must name, even when the offending references sit in the metrics it uses. The rule holds per
    // metric: the final case has a windowed metric beside a whole-run one and passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metrics.back().expression);
        const DerivedMetrics m(c.metrics);
        if (c.window == nullptr) {
            EXPECT_NO_THROW(m.refuse_mixed_windows());
            continue;
        }
        try {
            m.refuse_mixed_windows();
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("metric \"" + c.metrics.back().name + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.window), std::string::npos) << what;
            EXPECT_NE(what.find(c.whole), std::string::npos) << what;
        }
    }
}

// The parsed expressions are kept from run to run: each run still gets its
// own values, a run that lacks a reference gets NaN without spoiling the
// next, and a copy evaluates as the original does.
TEST(DerivedMetrics, EachRunOfManyGetsItsOwnValues) {
    DerivedMetrics m(
        {{"ratio", "newcall_drop / newcall_total", {"s.toml", 3, 1}}, {"percent", "100 * ratio", {"s.toml", 4, 1}}});
    auto run = [](double drop, double total) {
        return std::vector<ScalarRecord>{{"net.queue", "newcall_drop", drop, false},
                                         {"net.queue", "newcall_total", total, false}};
    };
    // The runs share no values, so a result left over from the run before would show. The zero
    // drop checks that 0 / 7 gives 0 and not a stale ratio.
    const std::vector<std::pair<double, double>> runs = {{25, 1950}, {3, 4}, {0, 7}, {9, 10}};
    for (const auto& [drop, total] : runs) {
        auto out = m.evaluate(run(drop, total));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_DOUBLE_EQ(out[0].value, drop / total);
        EXPECT_DOUBLE_EQ(out[1].value, 100 * drop / total);
    }
    // newcall_total is missing here, so the ratio is NaN. The next evaluation uses the same object
    // and must recover: 100 * 1 / 8 = 12.5.
    std::vector<std::string> problems;
    auto lacking = m.evaluate({{"net.queue", "newcall_drop", 1, false}}, &problems);
    EXPECT_TRUE(std::isnan(lacking[0].value));
    EXPECT_FALSE(problems.empty());
    EXPECT_DOUBLE_EQ(m.evaluate(run(1, 8))[1].value, 12.5);
    // The original is evaluated again after its copy, with other numbers (3 / 8 against 1 / 4), to
    // show that neither disturbs the other.
    DerivedMetrics copy = m;
    EXPECT_DOUBLE_EQ(copy.evaluate(run(1, 4))[0].value, 0.25);
    EXPECT_DOUBLE_EQ(m.evaluate(run(3, 8))[0].value, 0.375);
}
