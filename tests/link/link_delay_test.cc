// The link stages over a fake topology: the stored-delay marker, the
// distance and delay, the stored result, and the second receiver
// association. Every case runs through both stages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "link/link_delay.h"
#include "tests/link/fake_topology.h"

namespace {

constexpr ObjId LINK = 1, NEAR_NODE = 10, NEAR_TX = 11, NEAR_RX = 12, FAR_NODE = 20, FAR_RX = 21;
constexpr double MARKER = 1.0e15;
const double INF = std::numeric_limits<double>::infinity();

struct Position {
    double x, y, z;
};

struct Case {
    const char* name;
    double stored;  // the link's "delay" before the call
    double speed;
    Position near_pos, far_pos;
    bool loops_back;  // the first receiver association leads to the near node
    double want_delay;
    double want_distance;  // what xdsl_link_delay reports
    bool computes;         // positions are read and "delay" is written
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    {"stored 0.0 is kept", 0.0, 2, {0, 0, 0}, {3, 4, 12}, false, 0.0, 0.0, false},
    {"a user-set delay is kept", 0.25, 2, {0, 0, 0}, {3, 4, 12}, false, 0.25, 0.0, false},
    {"just below the marker is kept",
     std::nextafter(MARKER, 0.0),
     2,
     {0, 0, 0},
     {3, 4, 12},
     false,
     std::nextafter(MARKER, 0.0),
     0.0,
     false},
    {"just above the marker is kept",
     std::nextafter(MARKER, INF),
     2,
     {0, 0, 0},
     {3, 4, 12},
     false,
     std::nextafter(MARKER, INF),
     0.0,
     false},
    {"marker: 13 at speed 2 is 6.5", MARKER, 2, {0, 0, 0}, {3, 4, 12}, false, 6.5, 13.0, true},
    {"far node first: the difference is absolute", MARKER, 2, {3, 4, 12}, {0, 0, 0}, false, 6.5, 13.0, true},
    {"equal positions give 0.0", MARKER, 2, {5, -5, 1}, {5, -5, 1}, false, 0.0, 0.0, true},
    {"speed 0 gives infinity", MARKER, 0, {0, 0, 0}, {3, 4, 12}, false, INF, 13.0, true},
    {"first receiver end loops back: the second names the far node",
     MARKER,
     2,
     {0, 0, 0},
     {3, 4, 12},
     true,
     6.5,
     13.0,
     true},
    // (x² + y²) + z² here differs in its last bit from the other orders.
    {"squares added x, y, z",
     MARKER,
     1,
     {0, 0, 0},
     {0.1, 0.1, 0.3},
     false,
     0.33166247903553997,
     0.33166247903553997,
     true},
};

void build(const Case& c) {
    fake::clear();
    fake::attrs[{LINK, "delay"}] = c.stored;
    fake::attrs[{LINK, "Propagation Speed"}] = c.speed;
    const Position* pos[] = {&c.near_pos, &c.far_pos};
    const ObjId nodes[] = {NEAR_NODE, FAR_NODE};
    for (int i = 0; i < 2; ++i) {
        fake::attrs[{nodes[i], "geo_x"}] = pos[i]->x;
        fake::attrs[{nodes[i], "geo_y"}] = pos[i]->y;
        fake::attrs[{nodes[i], "geo_z"}] = pos[i]->z;
    }
    fake::parents = {{NEAR_TX, NEAR_NODE}, {NEAR_RX, NEAR_NODE}, {FAR_RX, FAR_NODE}};
    fake::assocs[{LINK, PRIM_TOPO_DIR_IN, PRIM_TOPO_KIND_TX, 0}] = NEAR_TX;
    if (c.loops_back) {
        fake::assocs[{LINK, PRIM_TOPO_DIR_OUT, PRIM_TOPO_KIND_RX, 0}] = NEAR_RX;
        fake::assocs[{LINK, PRIM_TOPO_DIR_OUT, PRIM_TOPO_KIND_RX, 1}] = FAR_RX;
    } else {
        fake::assocs[{LINK, PRIM_TOPO_DIR_OUT, PRIM_TOPO_KIND_RX, 0}] = FAR_RX;
    }
}

double run_stage(bool xdsl, double* distance) {
    if (xdsl) return xdsl_link_delay(LINK, distance);
    return link_delay(LINK);
}

class LinkDelay : public ::testing::TestWithParam<Case> {};

TEST_P(LinkDelay, BothStages) {
    const Case& c = GetParam();
    for (bool xdsl : {false, true}) {
        SCOPED_TRACE(xdsl ? "xdsl_link_delay" : "link_delay");
        build(c);
        double distance = -1.0;
        const double delay = run_stage(xdsl, &distance);
        EXPECT_EQ(delay, c.want_delay);  // exact: inf == inf, 0.0 == 0.0
        if (xdsl) {
            EXPECT_EQ(distance, c.want_distance);
        }
        EXPECT_EQ(fake::attrs[(std::pair<ObjId, std::string>{LINK, "delay"})], c.want_delay);
        if (!c.computes) {
            EXPECT_EQ(fake::log, std::vector<std::string>{"get 1 delay"});  // no node looked up
        }

        // A second call returns what is stored now, reading nothing else.
        fake::log.clear();
        distance = -1.0;
        EXPECT_EQ(run_stage(xdsl, &distance), c.want_delay);
        if (xdsl) {
            EXPECT_EQ(distance, 0.0);
        }
        EXPECT_EQ(fake::log, std::vector<std::string>{"get 1 delay"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkDelay, ::testing::ValuesIn(cases),
                         [](const auto& info) { return "c" + std::to_string(info.index); });

TEST(LinkDelayCalls, ComputationReadsTheTopologyAndAttributesInOrder) {
    build(cases[8]);  // the looping-back receiver association
    double distance = 0;
    xdsl_link_delay(LINK, &distance);
    const std::vector<std::string> want = {
        "get 1 delay",
        "assoc 1 1 15 0",
        "parent 12",  // far end first: leads back to the near node
        "assoc 1 0 14 0",
        "parent 11",  // near end
        "assoc 1 1 15 1",
        "parent 21",  // so the second receiver association
        "get 1 Propagation Speed",
        "get 10 geo_x",
        "get 10 geo_y",
        "get 10 geo_z",
        "get 20 geo_x",
        "get 20 geo_y",
        "get 20 geo_z",
        "set 1 delay",
    };
    EXPECT_EQ(fake::log, want);
}

}  // namespace
