// Attributes, object numbering, topology and links.
#include <gtest/gtest.h>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

using Seq = std::vector<std::string>;

namespace {

// For "attrs" the expected number is the count of characters copied, so a text cut to fit still
// expects 7 beside its error, while the other failing reads expect 0.
struct AttrCase {
    Value value;
    const char* action;  // probe action reading attribute "v"
    double expected;     // value read (0 on error)
    const char* error;   // nullptr: no error; else the message after "attribute "v" of n.m"
};

}  // namespace

// Each row gets a simulation of its own, because one failed read turns the status of the whole run
// to Error. The probe records two scalars for a read, such as "attri v" with the value and "rc
// attri v" with the status, and both must be there even when the read fails. Integers widen to
// double, but a float is refused where an int is wanted, even 4.0 with nothing after the point.
TEST(CoreObjects, AttributeConversions) {
    const AttrCase cases[] = {
        {int64_t{4}, "attri", 4, nullptr},
        {int64_t{-7}, "attrd", -7, nullptr},
        {int64_t{3}, "attrf", 3, nullptr},
        {2.5, "attrd", 2.5, nullptr},
        {0.25, "attrf", 0.25, nullptr},
        // Bounded by the 8-byte buffer and terminated; the cut is an error.
        {std::string("hello world"), "attrs", 7, ": its text of 11 characters is longer than the 7 the model reads"},
        {std::string("hello w"), "attrs", 7, nullptr},
        {std::string("abc"), "attrs", 3, nullptr},
        {4.0, "attri", 0, " is the float 4.0, an integer is wanted"},
        {int64_t{1} << 40, "attri", 0, " is the integer 1099511627776, outside the range of an int"},
        {std::string("four"), "attri", 0, " is the string \"four\", an integer is wanted"},
        {std::string("exponential (1)"), "attrd", 0, " is the string \"exponential (1)\", a number is wanted"},
        {int64_t{5}, "attrs", 0, " is the integer 5, text is wanted"},
        {true, "attrd", 0, " is the boolean true"},
    };
    for (const AttrCase& c : cases) {
        ScenarioBuilder b(1.0);
        b.probe("n", "m", std::string("begin: ") + c.action + " v").attributes.push_back(Attribute{"v", c.value, {}});
        RunResults r = run_simulation(b.sc, RunOptions{});
        const std::string what = std::string(c.action) + " of " + value_to_string(c.value);
        EXPECT_EQ(scalar(r, "n.m", std::string(c.action) + " v"), c.expected) << what;
        EXPECT_EQ(scalar(r, "n.m", std::string("rc ") + c.action + " v"), c.error ? -1 : 0) << what;
        if (c.error == nullptr) {
            EXPECT_EQ(r.status, RunStatus::Completed) << what;
        } else {
            EXPECT_EQ(r.status, RunStatus::Error) << what;
            // The row's text completes the message, as in: attribute "v" of n.m is the integer 5,
            // text is wanted. The list is checked for emptiness before its first line is printed,
            // since a failed EXPECT on the status does not stop the test.
            EXPECT_TRUE(any_error_mentions(r, std::string("attribute \"v\" of n.m") + c.error))
                << what << ": " << (r.error_lines.empty() ? "" : r.error_lines[0]);
        }
    }
}

// The 7 characters of "hello w" and the terminator fill the 8-byte buffer. The size is asserted
// first because messages[1] may only be read when two messages exist.
TEST(CoreObjects, TextIsCopiedWithinTheBound) {
    ScenarioBuilder b(1.0);
    b.probe("n", "m", "begin: attrs v").attributes.push_back(Attribute{"v", std::string("hello world"), {}});
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.messages.size(), 2u);  // the error, then the probe's message
    EXPECT_EQ(r.messages[1].lines, (Seq{"attrs", "hello w"}));
    EXPECT_EQ(r.status, RunStatus::Error);
}

// Both reads sit in one begin handler and both errors must be reported, so the first failed read
// does not end the handler. The word "node" turns the second read to the module's node, which is
// why its message names n and not n.m.
TEST(CoreObjects, MissingAttributeNamesObjectAndAttribute) {
    ScenarioBuilder b(1.0);
    b.probe("n", "m", "begin: attrd \"Network Grid Size\", attrd geo_x node");
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Error);
    EXPECT_TRUE(any_error_mentions(r, "attribute \"Network Grid Size\" of n.m is not given"));
    EXPECT_TRUE(any_error_mentions(r, "attribute \"geo_x\" of n is not given"));
}

// The attribute v starts as the integer 3 and must read back as exactly 0.5, so a set replaces the
// type along with the value. If the integer type were kept, the fraction would be lost.
TEST(CoreObjects, SetCreatesOrReplaces) {
    ScenarioBuilder b(1.0);
    Module& m = b.probe("n", "m", "begin: attrset fresh 1.5, attrd fresh, attrset v 0.5, attrd v, attrset w 1 99");
    m.attributes.push_back(Attribute{"v", int64_t{3}, {}});
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(scalar(r, "n.m", "attrd fresh"), 1.5);
    EXPECT_EQ(scalar(r, "n.m", "attrd v"), 0.5);
    EXPECT_EQ(scalar(r, "n.m", "attrset w"), -1);  // no object 99
    EXPECT_TRUE(any_error_mentions(r, "no object 99"));
}

namespace {

// Adds no link between the nodes, so a test that expects the run to start must add one itself; a
// stream across nodes without a link makes run_simulation throw. The order of the calls matters
// too, because the object numbers follow it.
ScenarioBuilder two_nodes(const std::string& script_a, const std::string& script_b) {
    ScenarioBuilder b(100.0);
    b.probe("a", "m", script_a);
    b.probe("b", "m", script_b);
    b.stream("a", "m", 0, "b", "m", 0);
    return b;
}

// An empty stage name means that no delay stage is called, and the delay then comes from the
// "delay" attribute alone.
Link link(const std::string& from, const std::string& to, std::vector<Attribute> attrs, std::string stage = "") {
    Link l;
    l.name = "ab";
    l.from_node = from;
    l.to_node = to;
    l.attributes = std::move(attrs);
    l.delay_stage = std::move(stage);
    return l;
}

// An interrupt line reads module, type, code, stream and time, as in "b.m 4 0 0 @3.5". Type 4 is a
// stream arrival, so this keeps the arrivals with code 0 on stream 0, in the order they happened.
std::vector<std::string> arrivals(const RunResults& r) {
    std::vector<std::string> out;
    for (const std::string& i : interrupts(r))
        if (i.find(" 4 0 0 ") != std::string::npos) out.push_back(i);
    return out;
}

}  // namespace

// A lookup that finds nothing answers -1 and is not an error, so the run must still complete. That
// holds for nodes and links, which have no parent, as well as for 77, which is no object at all.
// The parent of a link end is the node it is attached to: 5 belongs to a (0) and 6 to b (2).
TEST(CoreObjects, ObjectNumberingAndTopologyCoding) {
    // a = 0, a.m = 1, b = 2, b.m = 3, link ab = 4, its transmitter end = 5,
    // its receiver end = 6.
    ScenarioBuilder b = two_nodes(
        "begin: selfid, assoc 4 0 14 0, assoc 4 1 15 0, assoc 4 1 15 1, assoc 4 1 15 2, assoc 4 1 14 0, assoc 1 0 14 0,"
        "parent 5, parent 6, parent 1, parent 3, parent 0, parent 4, parent 77",
        "");
    b.sc.links.push_back(link("a", "b", {}));
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    const std::vector<std::pair<std::string, double>> want{
        {"selfid", 1},          {"assoc 4 0 14 0", 5},  {"assoc 4 1 15 0", 6},  {"assoc 4 1 15 1", 6},
        {"assoc 4 1 15 2", -1}, {"assoc 4 1 14 0", -1}, {"assoc 1 0 14 0", -1}, {"parent 5", 0},
        {"parent 6", 2},        {"parent 1", 0},        {"parent 3", 2},        {"parent 0", -1},
        {"parent 4", -1},       {"parent 77", -1}};
    // Compared as an ordered list, so a missing, extra or misplaced result fails as well as a
    // wrong value. Kernel statistics and the "ev " scalars are dropped, since the expected list
    // holds only results of the script's actions.
    std::vector<std::pair<std::string, double>> got;
    for (const ScalarRecord& s : r.scalars)
        if (s.module == "a.m" && !s.kernel && s.name.rfind("ev ", 0) != 0) got.emplace_back(s.name, s.value);
    EXPECT_EQ(got, want);
}

TEST(CoreObjects, PacketCrossingALinkArrivesItsDelayLater) {
    struct Case {
        const char* what;
        Link link;
        Seq expected;
    };
    // Packets leave at 1 and 2, so a delay of 2.5 gives arrivals at 3.5 and 4.5. The second row
    // shows that a link declared from b to a also carries the stream from a to b, and that an
    // integer delay is accepted.
    const Case cases[] = {
        {"fixed delay", link("a", "b", {{"delay", 2.5, {}}}), {"b.m 4 0 0 @3.5", "b.m 4 0 0 @4.5"}},
        {"declared the other way", link("b", "a", {{"delay", int64_t{2}, {}}}), {"b.m 4 0 0 @3", "b.m 4 0 0 @4"}},
        // No stage and "delay" at its "not computed" marker: no delay.
        {"no delay", link("a", "b", {}), {"b.m 4 0 0 @1", "b.m 4 0 0 @2"}},
    };
    for (const Case& c : cases) {
        ScenarioBuilder b = two_nodes("begin: self 1 1, self 2 1; self 1: create, send 0", "");
        b.sc.links.push_back(c.link);
        RunResults r = run_simulation(b.sc, RunOptions{});
        ASSERT_EQ(r.status, RunStatus::Completed) << c.what;
        EXPECT_EQ(arrivals(r), c.expected) << c.what;
    }
}

// The distance is sqrt(9 + 16 + 144) = 13, so the delay is 13 / 2 = 6.5 and the packets sent at 1
// and 2 arrive at 7.5 and 8.5.
TEST(CoreObjects, DelayStageIsCalledAtEachSendAndCachesItsDelay) {
    // (0, 0, 0) to (3, 4, 12): 13 length units at speed 2.
    ScenarioBuilder b = two_nodes("begin: self 1 1, self 2 1; self 1: create, send 0", "");
    b.node("a").attributes = {{"geo_x", 0.0, {}}, {"geo_y", 0.0, {}}, {"geo_z", 0.0, {}}};
    b.node("b").attributes = {{"geo_x", 3.0, {}}, {"geo_y", int64_t{4}, {}}, {"geo_z", 12.0, {}}};
    b.sc.links.push_back(link("a", "b", {{"Propagation Speed", 2.0, {}}}, "link_delay"));
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    EXPECT_EQ(arrivals(r), (Seq{"b.m 4 0 0 @7.5", "b.m 4 0 0 @8.5"}));
    int calls = 0;
    // Each comparison adds 0 or 1, so this counts records and not their values; two sends must
    // leave two of them.
    for (const ScalarRecord& s : r.scalars) calls += s.name == "stage calls";
    EXPECT_EQ(calls, 2);
}

// Only geo_z of b is left out. The failure shows up while the simulation is running, so it comes
// back in the results as status Error and is not thrown as a ScenarioError.
TEST(CoreObjects, StageReadingAMissingPositionIsASimulationError) {
    ScenarioBuilder b = two_nodes("begin: create, send 0", "");
    b.node("a").attributes = {{"geo_x", 0.0, {}}, {"geo_y", 0.0, {}}, {"geo_z", 0.0, {}}};
    b.node("b").attributes = {{"geo_x", 3.0, {}}, {"geo_y", 4.0, {}}};
    b.sc.links.push_back(link("a", "b", {{"Propagation Speed", 2.0, {}}}, "link_delay"));
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(r.status, RunStatus::Error);
    EXPECT_TRUE(any_error_mentions(r, "attribute \"geo_z\" of b is not given"));
}

TEST(CoreObjects, StreamAcrossNodesWithoutALinkIsAScenarioError) {
    ScenarioBuilder b = two_nodes("", "");
    try {
        run_simulation(b.sc, RunOptions{});
        // FAIL() records the failure and returns without throwing, so the handler below cannot
        // swallow it.
        FAIL() << "no error";
    } catch (const ScenarioError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("a.m[0] -> b.m[0]"), std::string::npos) << msg;
        EXPECT_NE(msg.find("\"a\" and \"b\""), std::string::npos) << msg;
    }
}

// A scenario built in code gets the checks a file's streams get when it is
// read, with the same messages (tests/cli/scenario_errors_test.cc has the
// file cases).
TEST(CoreObjects, StreamsBuiltInCodeAreCheckedAsAFilesAre) {
    struct Case {
        const char* from_node;
        const char* from_mod;
        int out;
        const char* to_node;
        const char* to_mod;
        int in;
        const char* message;
    };
    // The first and fourth rows also reuse output 0, which the valid stream has taken, so they
    // show that unknown names and bad index ranges are reported ahead of that clash. The
    // same-module row uses the free output 1 to keep its own fault the only one. All modules sit
    // in one node, so no link is needed.
    const Case cases[] = {
        {"a", "m", 0, "c", "m", 0, "stream: no node named 'c'"},
        {"a", "x", 0, "a", "n", 0, "stream: node 'a' has no module 'x'"},
        {"a", "m", -1, "a", "n", 0, "stream 'from': stream index must be 0 or more, got -1"},
        {"a", "m", 0, "a", "n", 4096, "stream 'to': stream index must be 4095 or less, got 4096"},
        {"a", "m", 1, "a", "m", 0, "stream: 'from' and 'to' are the same module 'a.m'; a stream joins two modules"},
        {"a", "m", 0, "a", "n", 1, "stream: output stream 0 of module 'a.m' is already connected"},
    };
    for (const Case& c : cases) {
        ScenarioBuilder b(1.0);
        b.probe("a", "m", "");
        b.probe("a", "n", "");
        b.stream("a", "m", 0, "a", "n", 0);
        // The builder accepts the bad stream as it is. It stays outside the try block because the
        // check belongs to run_simulation.
        b.stream(c.from_node, c.from_mod, c.out, c.to_node, c.to_mod, c.in);
        try {
            run_simulation(b.sc, RunOptions{});
            // Unlike FAIL(), this does not return, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);  // no place: the scenario has no file
        }
    }
}
