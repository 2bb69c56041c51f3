// The shipped linked scenario (scenarios/tarq-linked.toml) against the
// single-node default scenario (scenarios/tarq.toml), both run by the real
// kernel and the TARQ plug-in, shortened to a few hundred simulated seconds.
//
// The delay is worked out here from the linked scenario's own figures (the
// nodes' positions and the link's speed, as the link_delay stage does), so
// the test follows the file if someone moves the nodes.
//
// What "differs only by the arrival delay" can mean: every call reaches the
// controller exactly the delay after the source sent it, whatever the
// distributions (first test). Comparing whole runs is another matter: the
// kernel's random numbers are one stream shared by the source and the
// controller, and with the scenario's exponential handover times a
// controller draw and a source draw that fall less than a delay apart swap
// places, after which the draws differ. The second test therefore replaces
// the two distributions whose draws could swap by constants:
//   - interarrival 0.2617 s: the source draws (duration, service, distance)
//     at each send and the controller draws (the cell) at each arrival, one
//     delay later; 1 ms is far below 0.2617 s, so the draws keep their order;
//   - handover time 300 s: the controller's timers then draw nothing from
//     the shared stream (a constant draws nothing; the neighbour choice has
//     its own generator), so their place among the source's events does not
//     matter. They fall a whole number of seconds after an arrival, and no
//     arrival falls a whole number of seconds after another within the run
//     (2617 and 10000 are coprime, so the gaps stay above 0.1 ms): no two
//     events are near enough to a tie for the shift's rounding to reorder.
// The call durations stay exponential (the source draws them before the
// shift). Then the linked controller at time T has seen exactly what the
// single-node controller saw at T - delay, and the sources are identical.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {

using cellsim::RunResults;
using cellsim::Scenario;

const std::string kScenarios = std::string(CELLSIM_SOURCE_DIR) + "/scenarios";

double node_attr(const Scenario& sc, const std::string& node, const std::string& name) {
    for (const cellsim::Node& n : sc.nodes)
        if (n.name == node)
            for (const cellsim::Attribute& a : n.attributes)
                if (a.name == name) return std::get<double>(a.value);
    ADD_FAILURE() << "no attribute " << name << " on node " << node;
    return NAN;
}

// The link_delay stage's arithmetic on the scenario's figures.
double backhaul_delay(const Scenario& sc) {
    const cellsim::Link& link = sc.links.at(0);
    double speed = NAN;
    for (const cellsim::Attribute& a : link.attributes)
        if (a.name == "Propagation Speed") speed = std::get<double>(a.value);
    double sum = 0;
    for (const char* axis : {"geo_x", "geo_y", "geo_z"})
        sum += std::pow(std::fabs(node_attr(sc, link.from_node, axis) - node_attr(sc, link.to_node, axis)), 2.0);
    return std::sqrt(sum) / speed;
}

struct Outcome {
    RunResults results;
    std::vector<double> arrivals;  // when the controller took each new call (its "dring" state)
};

// The times the module entered `state`, from the animation file.
std::vector<double> state_entries(const std::string& file, const std::string& module, const std::string& state) {
    std::vector<double> times;
    std::ifstream in(file);
    const std::string tail = ",\"module\":\"" + module + "\",\"state\":\"" + state + "\",";
    for (std::string line; std::getline(in, line);) {
        if (line.find(tail) == std::string::npos || line.find("\"enter\":1}") == std::string::npos) continue;
        times.push_back(std::strtod(line.c_str() + line.find(':') + 1, nullptr));
    }
    return times;
}

Outcome run(Scenario sc, double duration, bool vectors = false) {
    sc.sim.duration = duration;
    cellsim::RunOptions opt;
    opt.record_vectors = vectors;
    // One file per test and process: ctest runs the tests side by side, and
    // other build trees may run them at the same time.
    opt.animate_file = ::testing::TempDir() + "linked_scenario_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(getpid()) + ".anim";
    Outcome r{cellsim::run_simulation(sc, opt), {}};
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed);
    r.arrivals = state_entries(opt.animate_file, "net.queue", "dring");
    std::remove(opt.animate_file.c_str());
    return r;
}

std::map<std::string, double> scalars_of(const RunResults& r, const std::string& module) {
    std::map<std::string, double> out;
    for (const cellsim::ScalarRecord& s : r.scalars)
        if (s.module == module) out[s.name] = s.value;
    return out;
}

std::string in_transit_line(const RunResults& r) {
    for (const std::string& l : r.packets_alive)
        if (l.find("in transit") != std::string::npos) return l;
    return "";
}

TEST(LinkedScenario, EveryCallArrivesTheComputedDelayAfterItWasSent) {
    Scenario sc = cellsim::load_scenario(kScenarios + "/tarq-linked.toml");
    const double delay = backhaul_delay(sc);
    ASSERT_GT(delay, 0.0);
    ASSERT_LT(delay, 0.01);  // small: far below the gaps between calls
    const Outcome r = run(sc, 300.0, true);

    std::vector<double> sends;  // one "Packet Size" value per call, written as it is sent
    for (const cellsim::VectorRecord& v : r.results.vectors)
        if (v.module == "callers.source" && v.name == "Generator.Packet Size (bits)") sends = v.times;
    ASSERT_GT(sends.size(), 200u);
    // The calls sent within the delay before the end are still on the link.
    size_t on_link = 0;
    while (on_link < sends.size() && sends[sends.size() - 1 - on_link] + delay > 300.0) ++on_link;
    ASSERT_EQ(r.arrivals.size(), sends.size() - on_link);
    for (size_t k = 0; k < r.arrivals.size(); ++k) ASSERT_EQ(r.arrivals[k], sends[k] + delay) << "call " << k;
    if (on_link > 0) {
        EXPECT_EQ(in_transit_line(r.results), "in transit to input stream 0 of net.queue: " + std::to_string(on_link));
    }
}

TEST(LinkedScenario, WithConstantGapsAndHandoversTheControllerRunsOneDelayBehind) {
    auto with_fixtures = [](const std::string& file, const std::string& source) {
        Scenario sc = cellsim::load_scenario(kScenarios + "/" + file);
        cellsim::set_path(sc, source + ".Call Interarrival Time", cellsim::Value{std::string("constant (0.2617)")});
        cellsim::set_path(sc, "net.queue.Handover Time", cellsim::Value{std::string("constant (300)")});
        return sc;
    };
    const Scenario single_sc = with_fixtures("tarq.toml", "net.source");
    const Scenario linked_sc = with_fixtures("tarq-linked.toml", "callers.source");
    const double delay = backhaul_delay(linked_sc);
    // Call 1528 is sent at 1528 * 0.2617 = 399.8776 s, inside (T - delay, T]:
    // it is on the link when the linked run ends.
    const double T = 399.878;

    const Outcome linked = run(linked_sc, T);
    const Outcome single = run(single_sc, T);          // same end: the sources compare
    const Outcome behind = run(single_sc, T - delay);  // one delay earlier: the controllers compare

    // The runs are busy enough to say something: cells fill up, calls hand over and are dropped.
    const auto ctl = scalars_of(linked.results, "net.queue");
    ASSERT_GT(ctl.at("newcall_drop"), 0);
    ASSERT_GT(ctl.at("total_handover"), 0);

    // Each call reaches the linked controller one delay after the single-node one.
    ASSERT_EQ(linked.arrivals.size(), behind.arrivals.size());
    ASSERT_EQ(single.arrivals.size(), linked.arrivals.size() + 1);
    for (size_t k = 0; k < linked.arrivals.size(); ++k)
        ASSERT_EQ(linked.arrivals[k], single.arrivals[k] + delay) << "call " << k;

    // Controller: what the single-node one had one delay earlier. The time
    // averages cover T and T - delay with the same integral.
    const auto ctl_behind = scalars_of(behind.results, "net.queue");
    ASSERT_EQ(ctl.size(), ctl_behind.size());
    for (const auto& [name, value] : ctl) {
        if (name.find("Mean Occupancy") != std::string::npos)
            EXPECT_NEAR(value * T, ctl_behind.at(name) * (T - delay), 1e-9 * value * T) << name;
        else if (std::isnan(value)) EXPECT_TRUE(std::isnan(ctl_behind.at(name))) << name;
        else EXPECT_EQ(value, ctl_behind.at(name)) << name;
    }

    // Source: the same calls at the same times as in the single-node run.
    EXPECT_EQ(scalars_of(linked.results, "callers.source"), scalars_of(single.results, "net.source"));
    size_t compared = 0;
    for (const cellsim::StatisticRecord& a : linked.results.statistics) {
        if (a.module != "callers.source") continue;
        for (const cellsim::StatisticRecord& b : single.results.statistics) {
            if (b.module != "net.source" || b.name != a.name) continue;
            ++compared;
            EXPECT_EQ(a.count, b.count) << a.name;
            EXPECT_EQ(a.sum, b.sum) << a.name;
            EXPECT_EQ(a.time_weighted_mean, b.time_weighted_mean) << a.name;
        }
    }
    EXPECT_EQ(compared, 4u);

    // The one call sent within the last delay is on the link at the end,
    // and nowhere in the single-node runs.
    EXPECT_EQ(in_transit_line(linked.results), "in transit to input stream 0 of net.queue: 1");
    EXPECT_EQ(in_transit_line(single.results), "");
    EXPECT_EQ(linked.results.packets_created, single.results.packets_created);
    EXPECT_EQ(ctl.at("Input Stream 0.Packets Received (packets)") + 1,
              scalars_of(single.results, "net.queue").at("Input Stream 0.Packets Received (packets)"));
}

}  // namespace
