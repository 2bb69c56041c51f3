// Packets, fields, streams and subqueues through the probe model.
#include <gtest/gtest.h>

#include "core_test_helpers.h"
#include "kernel/api/kernel_api.h"

using namespace cellsim;
using namespace cellsim::testing;

using Seq = std::vector<std::string>;

namespace {

// The order of the fields matters to the field number test, which later declares the same format
// name with "service" and "remain" in swapped places.
ScenarioBuilder with_call_format(double duration = 10.0) {
    ScenarioBuilder b(duration);
    b.format("call", {{"remain", FieldType::Int}, {"distance", FieldType::Double}, {"service", FieldType::Int}});
    return b;
}

// Keeps the order of recording and repeated names, so a script that does the same action several
// times can be checked step by step. Kernel statistics and names that start with "ev " are left
// out.
std::vector<std::pair<std::string, double>> probe_scalars(const RunResults& r, const std::string& module) {
    std::vector<std::pair<std::string, double>> out;
    for (const ScalarRecord& s : r.scalars)
        if (!s.kernel && s.module == module && s.name.rfind("ev ", 0) != 0) out.emplace_back(s.name, s.value);
    return out;
}

}  // namespace

// At time 1 module a sends two packets and then schedules its own code 2 with no delay. Code 5 of
// b was already due at that time, so it comes first, then both arrivals, then code 2. An arrival
// does not take the packet out of the input: b has no handler for it, so both packets wait until
// code 6 fetches them at time 2.
TEST(CorePackets, StreamArrivalsComeAfterEventsAlreadyDueAndQueueInOrder) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: self 1 1; self 1: create, send 0, create, send 0, self 0 2");
    b.probe("n", "b", "begin: at 1 5, at 2 6; self 6: get 0, get 0, get 0, get 3");
    b.stream("n", "a", 0, "n", "b", 0);
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    EXPECT_EQ(interrupts(r),
              (Seq{"n.a 0 0 -1 @0", "n.b 0 0 -1 @0", "n.a 1 1 -1 @1", "n.b 1 5 -1 @1", "n.b 4 0 0 @1", "n.b 4 0 0 @1",
                   "n.a 1 2 -1 @1", "n.b 1 6 -1 @2", "n.a 9 0 -1 @10", "n.b 9 0 -1 @10"}));
    // Packets left in the input wait there first in, first out; an empty
    // or unconnected input gives null.
    const std::vector<std::pair<std::string, double>> want{{"got 0", 0}, {"got 0", 1}, {"got 0", -1}, {"got 3", -1}};
    EXPECT_EQ(probe_scalars(r, "n.b"), want);
    EXPECT_EQ(r.packets_created, 2u);
    EXPECT_EQ(r.packets_destroyed, 0u);
    // Fetching a packet makes b its owner, and b destroys neither, so both are still counted at
    // the end.
    EXPECT_EQ(r.packets_alive, (Seq{"owned by n.b: 2"}));
    EXPECT_EQ(scalar(r, "n.a", "Output Stream 0.Packets Sent (packets)"), 2);
    EXPECT_EQ(scalar(r, "n.b", "Input Stream 0.Packets Received (packets)"), 2);
}

// A script's field actions by name, or by resolved number ("bynumber").
std::string field_mode(const std::string& script, bool by_number) {
    // The script must start with "begin: ", because those 7 characters are cut off by length and
    // not searched for. The switch goes in front of the first action so that it covers every field
    // access: "begin: create call, geti remain" becomes "begin: bynumber, create call, geti
    // remain".
    return by_number ? "begin: bynumber, " + script.substr(std::string("begin: ").size()) : script;
}

// The three modes share one expected list, so the ways of finding a field must agree in values and
// in status. Mode 0 uses names, mode 1 numbers, and mode 2 numbers with fields_by_name set.
TEST(CorePackets, FieldsReadAsDeclared) {
    // By name, by number, and by number looked up by name (for benchmarks).
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        const bool by_number = mode > 0;
        RunOptions opt;
        opt.fields_by_name = mode == 2;
        ScenarioBuilder b = with_call_format();
        b.probe("n", "a",
                field_mode("begin: create call, seti remain 3, setd distance 2.5, geti remain, getd distance, "
                           "geti service, id, destroy, create call, id, geti remain",
                           by_number));
        RunResults r = run_simulation(b.sc, opt);
        ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
        // "geti remain" is recorded twice, first 3 and then 0, and scalar() answers with the later
        // one.
        EXPECT_EQ(scalar(r, "n.a", "geti remain"), 0);  // the recycled packet starts from zero
        // A set records only its status, while a get records its value and then an "rc" scalar.
        // The ids 0 and 1 show that the second packet has a new id although the first was
        // destroyed.
        const std::vector<std::pair<std::string, double>> want{{"seti remain", 0},
                                                               {"setd distance", 0},
                                                               {"geti remain", 3},
                                                               {"rc geti remain", 0},
                                                               {"getd distance", 2.5},
                                                               {"rc getd distance", 0},
                                                               {"geti service", 0},
                                                               {"rc geti service", 0},
                                                               {"id", 0},
                                                               {"id", 1},
                                                               {"geti remain", 0},
                                                               {"rc geti remain", 0}};
        EXPECT_EQ(probe_scalars(r, "n.a"), want);
        EXPECT_EQ(r.packets_destroyed, 1u);
    }
}

// A field name's number is the process's: kept from an earlier run, it
// finds the field of that name wherever a later run's format puts it, and
// a number no name was given is an error naming the number.
TEST(CorePackets, FieldNumbersHoldAcrossRunsAndFormats) {
    {
        ScenarioBuilder b = with_call_format();
        b.probe("n", "a", "begin: bynumber, create call, seti service 4, geti service, geti remain");
        RunResults r = run_simulation(b.sc, RunOptions{});
        ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
        EXPECT_EQ(scalar(r, "n.a", "geti service"), 4);
    }
    ScenarioBuilder b(10.0);
    // "service" moves from third place to first and "remain" from first to third. If a number were
    // a position in the format, writing one of them here would reach the other.
    b.format("call", {{"service", FieldType::Int}, {"extra", FieldType::Double}, {"remain", FieldType::Int}});
    b.probe("n", "a",
            "begin: bynumber, create call, seti remain 7, seti service 2, setd extra 0.5, geti remain, geti service, "
            "getd extra, getd distance");
    RunResults r = run_simulation(b.sc, RunOptions{});
    // The read of "distance" comes last in the script, and its failure leaves the values recorded
    // before it in place.
    EXPECT_EQ(scalar(r, "n.a", "geti remain"), 7);
    EXPECT_EQ(scalar(r, "n.a", "geti service"), 2);
    EXPECT_EQ(scalar(r, "n.a", "getd extra"), 0.5);
    EXPECT_EQ(r.status, RunStatus::Error);  // this format has no distance
    EXPECT_TRUE(any_error_mentions(r, "(format \"call\") has no field \"distance\""));
    EXPECT_EQ(scalar(r, "n.a", "rc getd distance"), -1);

    // -1 is also what a null name resolves to, as checked below, and 2000000000 is far above any
    // number handed out here. The "rawfield" action swaps the number used by the next read, whose
    // result is still recorded under "geti remain".
    for (const char* number : {"-1", "2000000000"}) {
        ScenarioBuilder bad = with_call_format();
        bad.probe("n", "a", fmt::format("begin: create call, bynumber, rawfield {}, geti remain", number));
        RunResults rb = run_simulation(bad.sc, RunOptions{});
        EXPECT_EQ(rb.status, RunStatus::Error) << number;
        EXPECT_TRUE(
            any_error_mentions(rb, fmt::format("prim_pk_nfd_get: field number {} is no resolved field name", number)))
            << number;
        EXPECT_EQ(scalar(rb, "n.a", "geti remain"), 0) << number;
    }
    EXPECT_EQ(prim_pk_nfd_field(nullptr).id, -1);
    // The second name is a copy at another address, so equal numbers mean that names are matched
    // by their text and not by their pointer.
    EXPECT_EQ(prim_pk_nfd_field("remain").id, prim_pk_nfd_field(std::string("remain").c_str()).id);
    EXPECT_NE(prim_pk_nfd_field("remain").id, prim_pk_nfd_field("service").id);
}

// Destroy and insert leave the probe's current packet as it is, which lets the next action in a
// script use a packet that is gone or sits in a subqueue.
TEST(CorePackets, BadPacketUseIsASimulationErrorNamingPacketFieldAndModule) {
    struct Case {
        const char* script;
        std::vector<std::string> expected;
        const char* read = nullptr;  // a failed read: answers 0 with status -1
    };
    const Case cases[] = {
        {"begin: create call, geti nosuch", {"packet 0", "\"nosuch\"", "call"}, "geti nosuch"},
        {"begin: create call, geti distance", {"packet 0", "\"distance\"", "a double, not an int"}, "geti distance"},
        {"begin: create call, setd remain 1.5", {"packet 0", "\"remain\"", "an int, not a double"}},
        {"begin: create, seti remain 1", {"packet 0", "unformatted", "\"remain\""}},
        {"begin: create, create, getd distance", {"packet 1", "unformatted", "\"distance\""}, "getd distance"},
        {"begin: create nosuchformat", {"unknown packet format", "\"nosuchformat\""}},
        {"begin: create, destroy, destroy", {"packet 0", "destroyed twice"}},
        {"begin: create call, destroy, geti remain", {"packet 0", "already destroyed"}, "geti remain"},
        {"begin: create, send 0", {"output stream 0", "not connected"}},
        {"begin: create, insert 0, destroy", {"packet 0", "in subqueue 0 of n.a"}},
        {"begin: create, insert 0, send 0", {"packet 0", "in subqueue 0 of n.a"}},
        {"begin: create, insert 7", {"no subqueue 7"}},
        {"begin: count 0 1", {"statistic 1"}},
    };
    for (const Case& c : cases) {
        ScenarioBuilder b = with_call_format();
        // One subqueue and no stream are what the rows rely on: subqueue 0 exists, 7 does not, and
        // output 0 is unconnected.
        b.probe("n", "a", c.script).subqueues = 1;
        RunResults r = run_simulation(b.sc, RunOptions{});
        // By resolved number: the same errors, word for word.
        ScenarioBuilder bn = with_call_format();
        bn.probe("n", "a", field_mode(c.script, true)).subqueues = 1;
        // The whole list is compared, so a difference in the number or order of errors fails too.
        EXPECT_EQ(run_simulation(bn.sc, RunOptions{}).error_lines, r.error_lines) << c.script;
        EXPECT_EQ(r.status, RunStatus::Error) << c.script;
        // Has to stop the test on an empty list, because the failure text below reads
        // error_lines[0].
        ASSERT_FALSE(r.error_lines.empty()) << c.script;
        EXPECT_TRUE(any_error_mentions(r, "n.a")) << c.script;
        // The parts are looked for one by one, so the wording between them is left free.
        for (const std::string& part : c.expected)
            EXPECT_TRUE(any_error_mentions(r, part)) << c.script << ": \"" << part << "\" not in " << r.error_lines[0];
        if (c.read != nullptr) {
            EXPECT_EQ(scalar(r, "n.a", c.read), 0) << c.script;
            EXPECT_EQ(scalar(r, "n.a", std::string("rc ") + c.read), -1) << c.script;
        }
    }
}

// The third insert answers 1 and packet 2 stays with the probe, which is why "id" gives 2 and the
// destroy after it is allowed. Positions outside the queue and the unknown subqueue 9 answer -1
// without an error, so the run still completes. Packet 0 leaves at time 0 and packet 1 at time 4,
// and both are destroyed.
TEST(CorePackets, SubqueueCapacityPositionsAndCount) {
    ScenarioBuilder b(10.0);
    Module& m = b.probe("n", "q",
                        "begin: create, insert 1, create, insert 1, create, insert 1, id, destroy, count 1,"
                        "access 1 0, access 1 1, access 1 2, access 1 -1, access 9 0, remove 1 5, remove 1 0, count 1,"
                        "destroy, self 4 1;"
                        "self 1: remove 1 0, destroy, count 1");
    m.subqueues = 3;
    m.subqueue_capacity = 2;
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    const std::vector<std::pair<std::string, double>> want{
        {"insert 1", 0},    {"insert 1", 0},     {"insert 1", 1},  // refused at capacity: the caller keeps it
        {"id", 2},          {"count 1", 2},      {"access 1 0", 0},  {"access 1 1", 1},
        {"access 1 2", -1}, {"access 1 -1", -1}, {"access 9 0", -1}, {"remove 1", -1},
        {"remove 1", 0},    {"count 1", 1},      {"remove 1", 1},    {"count 1", 0}};
    EXPECT_EQ(probe_scalars(r, "n.q"), want);
    EXPECT_TRUE(r.packets_alive.empty());
    // Two packets for 0 s, one for 4 s, none for the last 6 s of 10.
    EXPECT_DOUBLE_EQ(scalar(r, "n.q", "Subqueue 1.Mean Occupancy (packets)"), 0.4);
    // The peak counts the two packets although they were together for no time at all, and the
    // refused third one does not raise it to 3.
    EXPECT_EQ(scalar(r, "n.q", "Subqueue 1.Peak Occupancy (packets)"), 2);
    // Subqueues that never held a packet are left out.
    EXPECT_TRUE(std::isnan(scalar(r, "n.q", "Subqueue 0.Peak Occupancy (packets)")));
    // The kernel flag is what keeps these statistics out of probe_scalars, and so out of the exact
    // list above.
    for (const ScalarRecord& s : r.scalars)
        if (s.name.rfind("Subqueue", 0) == 0) {
            EXPECT_TRUE(s.kernel);
        }
}

// The send takes packet 1, the current one, so packet 0 stays with a. Packets 2 and 3 go into
// subqueue 2 and packet 4 is destroyed. Module b never fetches from its input 1, so packet 1 is
// still waiting there at the end.
TEST(CorePackets, PacketsAliveAtTheEndAreReportedWhereTheyAre) {
    ScenarioBuilder b(10.0);
    b.probe("n", "a", "begin: create, create, send 0, create, insert 2, create, insert 2, create, destroy");
    b.probe("n", "b", "").subqueues = 0;
    b.sc.nodes[0].modules[0].subqueues = 3;
    b.stream("n", "a", 0, "n", "b", 1);
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    EXPECT_EQ(r.packets_created, 5u);
    EXPECT_EQ(r.packets_destroyed, 1u);
    // The counts 1 + 2 + 1 match the 5 packets created less the 1 destroyed. The order of the
    // lines is checked too: owned packets, then subqueues, then input streams.
    EXPECT_EQ(r.packets_alive, (Seq{"owned by n.a: 1", "in subqueue 2 of n.a: 2", "in input stream 1 of n.b: 1"}));
}
