// Packet handles: numbers fixed by the order of creates and destroys, not
// addresses. Same values in every run of a scenario; a handle kept past
// its packet's destroy is refused even once another packet took the slot;
// null and values that never were handles are refused without a look at
// memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/packet_pool.h"
#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;
using cellsim::core::HandleFault;
// The pool's own packet record (the ABI's `Packet` is only a number for it).
using PooledPacket = cellsim::core::KernelPacket;
using cellsim::core::PacketPool;

namespace {

Packet forged(uint64_t bits) { return Packet{bits}; }
uint64_t bits(Packet h) { return h.value; }

ScenarioBuilder with_call_format(double duration = 10.0) {
    ScenarioBuilder b(duration);
    b.format("call", {{"remain", FieldType::Int}, {"distance", FieldType::Double}, {"service", FieldType::Int}});
    return b;
}

// The handles the probes recorded, each as its two 32-bit halves.
std::vector<uint64_t> recorded_handles(const RunResults& r) {
    std::vector<uint64_t> out;
    uint64_t lo = 0;
    for (const ScalarRecord& s : r.scalars) {
        if (s.kernel) continue;
        if (s.name == "handle lo") lo = static_cast<uint64_t>(s.value);
        if (s.name == "handle hi") out.push_back(static_cast<uint64_t>(s.value) << 32 | lo);
    }
    return out;
}

}  // namespace

// ---- The pool itself ---------------------------------------------------------

TEST(CorePacketHandles, PoolFindsOnlyTheLivePacketAHandleWasMadeFor) {
    PacketPool pool;
    PooledPacket* a = pool.create(-1, 0, 8, 0);
    PooledPacket* b = pool.create(-1, 0, 8, 0);
    const Packet ha = PacketPool::handle(a), hb = PacketPool::handle(b);
    ASSERT_TRUE(ha);
    ASSERT_TRUE(hb);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(pool.find(ha), a);
    EXPECT_EQ(pool.find(hb), b);

    pool.destroy(a);
    EXPECT_EQ(pool.find(ha), nullptr);
    const HandleFault dead = pool.why(ha);
    EXPECT_EQ(dead.kind, HandleFault::Destroyed);
    EXPECT_EQ(dead.id, 0);

    // The next packet takes a's storage: the old handle still finds nothing
    // and still names packet 0, not the packet now in the slot.
    PooledPacket* c = pool.create(-1, 0, 8, 0);
    ASSERT_EQ(c, a);
    const Packet hc = PacketPool::handle(c);
    EXPECT_NE(hc, ha);
    EXPECT_EQ(bits(hc) & 0xffffffffu, bits(ha) & 0xffffffffu);  // same slot
    EXPECT_EQ(pool.find(ha), nullptr);
    EXPECT_EQ(pool.why(ha).kind, HandleFault::Destroyed);
    EXPECT_EQ(pool.why(ha).id, 0);
    EXPECT_EQ(pool.find(hc), c);
    EXPECT_EQ(c->id, 2);

    EXPECT_FALSE(PacketPool::handle(nullptr));
    EXPECT_EQ(pool.find(Packet{}), nullptr);
    EXPECT_EQ(pool.why(Packet{}).kind, HandleFault::Null);
}

TEST(CorePacketHandles, ValuesThatNeverWereHandlesAreNotPackets) {
    PacketPool pool;
    const Packet h0 = PacketPool::handle(pool.create(-1, 0, 8, 0));  // id 0, slot 0
    PacketPool::handle(pool.create(-1, 0, 8, 0));                    // id 1, slot 1
    const uint64_t slot0 = bits(h0) & 0xffffffffu;
    const uint64_t cases[] = {
        0xdeadbeefull,              // a slot the pool never had
        0x00007f3a12345670ull,      // what an address looks like
        uint64_t{1} << 32 | slot0,  // id 1 was made in the other slot
        uint64_t{9} << 32 | slot0,  // an id not created yet
        0xffffffff00000000ull,      // slot part zero
    };
    for (uint64_t v : cases) {
        EXPECT_EQ(pool.find(forged(v)), nullptr) << std::hex << v;
        EXPECT_EQ(pool.why(forged(v)).kind, HandleFault::NotAPacket) << std::hex << v;
    }
}

TEST(CorePacketHandles, FreedSlotsAreReusedFirstInFirstOut) {
    PacketPool pool;
    std::vector<PooledPacket*> made;
    for (int i = 0; i < 4; ++i) made.push_back(pool.create(-1, 0, 8, 0));
    pool.destroy(made[2]);
    pool.destroy(made[0]);
    pool.destroy(made[3]);
    EXPECT_EQ(pool.create(-1, 0, 8, 0), made[2]);
    EXPECT_EQ(pool.create(-1, 0, 8, 0), made[0]);
    EXPECT_EQ(pool.create(-1, 0, 8, 0), made[3]);
    EXPECT_EQ(pool.alive(), 4u);
}

// ---- Through a run -------------------------------------------------------------

// Packets kept in a subqueue, sent, taken and destroyed in an order that
// reuses slots; every handle the probes saw is recorded.
ScenarioBuilder handle_churn() {
    ScenarioBuilder b = with_call_format(20.0);
    b.probe("n", "a",
            "begin: self 1 1;"
            "self 1: create call, handle, insert 0, create, handle, insert 0, create call, handle, send 0,"
            "remove 0 0, handle, destroy, remove 0 0, handle, send 0, self 1 1")
        .subqueues = 1;
    b.probe("n", "b", "strm 0: get 0, handle, destroy");
    b.stream("n", "a", 0, "n", "b", 0);
    return b;
}

TEST(CorePacketHandles, TheSameScenarioGivesTheSameHandlesInOneProcess) {
    const ScenarioBuilder b = handle_churn();
    const RunResults first = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(first.status, RunStatus::Completed) << fmt::format("{}", fmt::join(first.error_lines, "\n"));

    // Another run in between, and the second run on a thread of its own,
    // whose allocations come from another arena: its storage is elsewhere.
    ScenarioBuilder other = with_call_format();
    other.probe("n", "x", "begin: create, create call, create, insert 0, create call, destroy").subqueues = 1;
    const RunResults between = run_simulation(other.sc, RunOptions{});
    ASSERT_EQ(between.packets_created, 4u);
    RunResults second;
    std::thread([&] { second = run_simulation(b.sc, RunOptions{}); }).join();
    ASSERT_EQ(second.status, RunStatus::Completed);
    const std::vector<uint64_t> h1 = recorded_handles(first), h2 = recorded_handles(second);
    ASSERT_GT(h1.size(), 100u);
    EXPECT_EQ(h1, h2);

    // Slots are reused (few distinct low halves), yet a packet keeps its
    // handle from creation to destroy, no two packets share one, and none
    // is null.
    std::set<uint64_t> slots, handles;
    for (uint64_t h : h1) {
        EXPECT_NE(h & 0xffffffffu, 0u);
        slots.insert(h & 0xffffffffu);
        handles.insert(h);
    }
    EXPECT_LT(slots.size(), 10u);
    EXPECT_EQ(handles.size(), first.packets_created);
}

// A handle kept after its packet was destroyed, used once the slot holds
// another packet: before, it silently reached the new packet.
TEST(CorePacketHandles, AStaleHandleIsAnErrorNamingItsPacketEvenAfterReuse) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // "create, keep 0, destroy, create call, keep 1": packet 0's handle in
    // slot 0, packet 1 live in the same slot.
    const std::string reuse = "begin: create, keep 0, destroy, create call, keep 1, seti remain 5, use 0, ";
    const Case cases[] = {
        {"seti remain 9", "prim_pk_nfd_set: packet 0 was already destroyed"},
        {"geti remain", "prim_pk_nfd_get: packet 0 was already destroyed"},
        {"id", "prim_pk_id: packet 0 was already destroyed"},
        {"destroy", "prim_pk_destroy: packet 0 destroyed twice"},
        {"send 0", "prim_pk_send: packet 0 was already destroyed"},
        {"insert 0", "prim_subq_pk_insert: packet 0 was already destroyed"},
    };
    for (const Case& c : cases) {
        ScenarioBuilder b = with_call_format();
        b.probe("n", "a", reuse + c.script + ", use 1, geti remain").subqueues = 1;
        b.probe("n", "b", "");
        b.stream("n", "a", 0, "n", "b", 0);
        const RunResults r = run_simulation(b.sc, RunOptions{});
        EXPECT_EQ(r.status, RunStatus::Error) << c.script;
        EXPECT_TRUE(any_error_mentions(r, c.expected))
            << c.script << ": " << fmt::format("{}", fmt::join(r.error_lines, "\n"));
        EXPECT_TRUE(any_error_mentions(r, "n.a")) << c.script;
        // The packet in the slot was never touched: live, owned, field kept.
        EXPECT_EQ(scalar(r, "n.a", "geti remain"), 5) << c.script;
        EXPECT_EQ(r.packets_alive, (std::vector<std::string>{"owned by n.a: 1"})) << c.script;
    }
}

TEST(CorePacketHandles, NullStaysNullAndForgedHandlesAreRefused) {
    ScenarioBuilder b = with_call_format();
    b.probe("n", "a", "begin: get 0, null, remove 0 0, null, create, insert 0, access 0 3, null, remove 0 0, null");
    b.sc.nodes[0].modules[0].subqueues = 1;
    RunResults r = run_simulation(b.sc, RunOptions{});
    ASSERT_EQ(r.status, RunStatus::Completed) << fmt::format("{}", fmt::join(r.error_lines, "\n"));
    std::vector<double> nulls;
    for (const ScalarRecord& s : r.scalars)
        if (s.name == "null") nulls.push_back(s.value);
    EXPECT_EQ(nulls, (std::vector<double>{1, 1, 0, 0}));  // "access" leaves cur alone

    const struct {
        const char* script;
        const char* expected;
    } refused[] = {
        {"begin: id", "prim_pk_id: null is not a packet"},
        {"begin: create, forge 7fff12345678, id", "prim_pk_id: the handle is not a packet"},
        {"begin: create, forge 500000001, destroy", "prim_pk_destroy: the handle is not a packet"},
    };
    for (const auto& c : refused) {
        ScenarioBuilder bad = with_call_format();
        bad.probe("n", "a", c.script);
        const RunResults e = run_simulation(bad.sc, RunOptions{});
        EXPECT_EQ(e.status, RunStatus::Error) << c.script;
        EXPECT_TRUE(any_error_mentions(e, c.expected))
            << c.script << ": " << fmt::format("{}", fmt::join(e.error_lines, "\n"));
    }
}
