// Named numeric parameters of [campaign.vary] and the ${...} expressions of
// attribute values that refer to them: values, ranges, typing of the
// result, and errors that name the file, line, column and the position in
// the expression.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cellsim/scenario.h"

using namespace cellsim;

namespace {

// A small scenario with `source_attrs` as the source's attribute table and
// `vary` as the body of [campaign.vary].
std::string write_scenario(const std::string& name, const std::string& source_attrs, const std::string& vary) {
    // The names are fixed, so a later call with the same name overwrites the file. Load a scenario
    // before writing the next one under that name.
    std::string dir = testing::TempDir() + "/param_expr";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".toml";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is returned. Both texts go in unescaped: callers must pass valid
    // TOML, quotes included. `vary` may span several lines, as it is the last table.
    std::ofstream(path) << "[simulation]\nlibraries = [\"TARQ_subnet-scenario1\"]\nduration = 10.0\n\n"
                           "[[node]]\nname = \"net\"\n\n[[node.module]]\nname = \"source\"\nprocess = \"TARQ_source\"\n"
                           "attributes = { "
                        << source_attrs << " }\n\n[campaign.vary]\n"
                        << vary << "\n";
    return path;
}

// Looks only in the first module of the first node, the one write_scenario creates. The reference
// points into sc, so sc must outlive it. A missing name throws, which fails the test rather than
// giving a default value.
const Value& attr(const Scenario& sc, const std::string& name) {
    for (const auto& a : sc.nodes[0].modules[0].attributes)
        if (a.name == name) return a.value;
    throw std::runtime_error("no attribute " + name);
}

// An empty result means the file loaded without an error; the search for a fragment then fails and
// the test reports it. Exceptions other than ScenarioError are not caught here.
std::string load_error(const std::string& path) {
    try {
        load_scenario(path);
    } catch (const ScenarioError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(NamedParameters, ListsAndRangesGiveNumbers) {
    struct Case {
        const char* vary;
        std::vector<Value> values;
    };
    // The expected values spell out integer or floating point, since a list may mix both and a
    // range of whole numbers gives integers. The end is included when a step lands on it: 56.25 +
    // 4 x 9.375 = 93.75 gives five values. When the first step already passes the end, as with 1
    // to 2 by 5, only the start is left.
    const Case cases[] = {
        {"load = [50, 60.5, 70]", {Value{int64_t{50}}, Value{60.5}, Value{int64_t{70}}}},
        {"load = { from = 50, to = 80, step = 10 }",
         {Value{int64_t{50}}, Value{int64_t{60}}, Value{int64_t{70}}, Value{int64_t{80}}}},
        // Float steps reach the end despite rounding (0.1 is not exact), and
        // give the decimals as written: 0.3, not 0.1 + 2 x 0.1.
        {"load = { from = 0.1, to = 0.5, step = 0.1 }", {Value{0.1}, Value{0.2}, Value{0.3}, Value{0.4}, Value{0.5}}},
        {"load = { from = 0.7, to = 0.9, step = 0.05 }",
         {Value{0.7}, Value{0.75}, Value{0.8}, Value{0.85}, Value{0.9}}},
        {"load = { from = 1e-5, to = 3e-5, step = 1e-5 }", {Value{1e-5}, Value{2e-5}, Value{3e-5}}},
        {"load = { from = 56.25, to = 93.75, step = 9.375 }",
         {Value{56.25}, Value{65.625}, Value{75.0}, Value{84.375}, Value{93.75}}},
        {"load = { from = 1, to = 2, step = 5 }", {Value{int64_t{1}}}},
    };
    for (const Case& c : cases) {
        // The attribute refers to ${load} but is not resolved here; loading alone must expand the
        // range.
        Scenario sc = load_scenario(write_scenario("ok", "\"Call Duration\" = \"exponential (${load})\"", c.vary));
        ASSERT_TRUE(sc.campaign) << c.vary;
        ASSERT_EQ(sc.campaign->params.size(), 1u);
        EXPECT_EQ(sc.campaign->params[0].path, "load");
        // Must be fatal, because the loop below indexes both lists by the expected length.
        ASSERT_EQ(sc.campaign->params[0].values.size(), c.values.size()) << c.vary;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(sc.campaign->params[0].values[i], c.values[i]) << c.vary << " value " << i;
        // The varied name is also declared as a parameter of the scenario itself, apart from the
        // campaign's list of values.
        ASSERT_EQ(sc.params.size(), 1u);
        EXPECT_EQ(sc.params[0].name, "load");
    }
}

TEST(NamedParameters, ExpressionsTakeTheParameterValues) {
    // The two parameters are used alone, in a product, in quotients and twice within one value;
    // "Packet Format" has no expression and must come through unchanged.
    std::string path = write_scenario(
        "expr",
        "\"Call Duration\" = \"exponential (${load * 16})\", \"Call Interarrival Time\" = \"uniform (${load/2}, "
        "${load})\", \"Start Time\" = \"${load / 4}\", \"number of cells\" = \"${cells}\", \"Packet Format\" = \"call\"",
        "load = [62.5, 75]\ncells = [16]");
    Scenario sc = load_scenario(path);
    // Overrides come before resolve_expressions, which needs a value for each parameter used. The
    // lists in [campaign.vary] do not supply one, as the second half of this test shows.
    apply_override(sc, "load=62.5");
    apply_override(sc, "cells=16");
    resolve_expressions(sc);
    // 62.5 x 16 = 1000, put into the surrounding text, so the attribute stays a string. Below,
    // 62.5 / 2 = 31.25 in text, and 62.5 / 4 = 15.625 as a number, because there the expression is
    // the whole value.
    EXPECT_EQ(attr(sc, "Call Duration"), Value{std::string("exponential (1000)")});  // whole: no decimal point
    EXPECT_EQ(attr(sc, "Call Interarrival Time"), Value{std::string("uniform (31.25, 62.5)")});
    EXPECT_EQ(attr(sc, "Start Time"), Value{15.625});            // an expression alone is a number
    EXPECT_EQ(attr(sc, "number of cells"), Value{int64_t{16}});  // a whole one an integer
    EXPECT_EQ(attr(sc, "Packet Format"), Value{std::string("call")});

    // A parameter without a value is refused, naming how to give it.
    Scenario unset = load_scenario(path);
    // A fresh load of the same file, with no overrides applied. ADD_FAILURE does not leave the
    // test, so the override check further down runs either way.
    try {
        resolve_expressions(unset);
        ADD_FAILURE() << "resolved without values";
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("needs a value for parameter 'load': give --set load=N"),
                  std::string::npos)
            << e.what();
    }
    // A named parameter takes numbers only.
    try {
        // The value is refused when the override is applied, without waiting for the expressions
        // to be resolved.
        apply_override(unset, "load=high");
        ADD_FAILURE();
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("'load': a named parameter is a number, got string \"high\""),
                  std::string::npos)
            << e.what();
    }
}

TEST(NamedParameters, ErrorsNameWhereAndWhat) {
    struct Bad {
        const char* attrs;
        const char* vary;
        // A piece of the expected message, not the whole of it, so one input can appear in two
        // rows that check different parts.
        const char* fragment;
    };
    // Positions count from 1. In "exponential (${load * })" the text before the "$" has 13
    // characters, so "${" is at 14 and the expression starts at 16. "load * " has 7 characters, so
    // its end is reported at position 8. The rows with "exponential (1)" use no parameter: a bad
    // list or range is an error even when nothing refers to it.
    const Bad cases[] = {
        {"\"Call Duration\" = \"exponential (${load * })\"", "load = [1]",
         "module 'net.source': attribute 'Call Duration': expression \"load * \" in \"exponential (${load * })\": "},
        {"\"Call Duration\" = \"exponential (${load * })\"", "load = [1]",
         "Unexpected end of expression at position 8 (the expression starts at character 16 of the value)"},
        {"\"Call Duration\" = \"exponential (${lod * 16})\"", "load = [1]",
         "no parameter named 'lod' (parameters: 'load'; did you mean 'load'?)"},
        {"\"Call Duration\" = \"exponential (${load * 16)\"", "load = [1]",
         "'${' at character 14 of \"exponential (${load * 16)\" is not closed"},
        {"\"Call Duration\" = \"exponential (1)\"", "load = [\"high\"]",
         "'load' is a named parameter (no dot in its name): its values must be numbers, got string high"},
        {"\"Call Duration\" = \"exponential (1)\"", "load = { from = 5, to = 1, step = 1 }",
         "a number of at least 'from' (5)"},
        {"\"Call Duration\" = \"exponential (1)\"", "load = { from = 1, to = 5, step = 0 }",
         "'step' must be a positive number"},
        {"\"Call Duration\" = \"exponential (1)\"", "load = { from = 1, to = 5 }", "'step'"},
        {"\"Call Duration\" = \"exponential (1)\"", "load = { from = 1, to = 5, step = 1, by = 2 }", "'by'"},
    };
    for (const Bad& c : cases) {
        // Only loading is done here, so each of these errors has to be found before any parameter
        // is given a value.
        std::string msg = load_error(write_scenario("bad", c.attrs, c.vary));
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << c.attrs << " / " << c.vary << " gave: " << msg;
        // The colon after the file name checks that a position follows it; the line and column
        // themselves are not compared.
        EXPECT_NE(msg.find("bad.toml:"), std::string::npos) << msg;  // file:line:column
    }
}
