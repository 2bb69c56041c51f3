// Building scenarios for the probe model (tests/fixtures/testmodel) in C++
// and reading back what the probes recorded.
#ifndef CELLSIM_TESTS_CORE_TEST_HELPERS_H
#define CELLSIM_TESTS_CORE_TEST_HELPERS_H

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace cellsim::testing {

// Builds a Scenario in memory and turns the scalar list of a finished run into values that tests
// can compare. ScenarioBuilder starts with a complete simulation section; modules, streams and
// packet formats are then added, and a node comes into being when its first module names it. Tests
// set further fields directly on sc, hand it to run_simulation and pass the RunResults to the
// reading functions.
inline std::string test_plugin_dir() { return std::string(CELLSIM_PLUGIN_DIR) + "/../test-plugins"; }

struct ScenarioBuilder {
    Scenario sc;

    explicit ScenarioBuilder(double duration = 100.0) {
        sc.sim.libraries = {"core_testmodel"};
        sc.sim.duration = duration;
        sc.sim.seed = 1;
        sc.sim.model_dirs = {test_plugin_dir()};
    }

    // Finds the node or appends an empty one, so repeated names share a node. Treat the reference
    // as valid only until another node is added.
    Node& node(const std::string& name) {
        for (Node& n : sc.nodes)
            if (n.name == name) return n;
        sc.nodes.push_back(Node{name, {}, {}, {}});
        return sc.nodes.back();
    }

    // A probe module "node.name" running `script`.
    Module& probe(const std::string& node_name, const std::string& name, const std::string& script,
                  const std::string& process = "core_probe") {
        Module m;
        m.name = name;
        m.process = process;
        m.attributes.push_back(Attribute{"script", script, {}});
        node(node_name).modules.push_back(m);
        // Returns the stored copy, not the local m, so that a caller can still change fields such
        // as the module kind before the run.
        return node(node_name).modules.back();
    }

    // Neither endpoint is looked up here, so a stream may be added before its modules.
    void stream(const std::string& from_node, const std::string& from_mod, int out, const std::string& to_node,
                const std::string& to_mod, int in) {
        Stream s;
        s.from = Endpoint{from_node, from_mod, out, {}};
        s.to = Endpoint{to_node, to_mod, in, {}};
        sc.streams.push_back(s);
    }

    void format(const std::string& name, std::vector<FieldDecl> fields) {
        sc.formats.push_back(PacketFormat{name, std::move(fields), {}});
    }
};

// The interrupts the probes recorded, "module type code strm @time", in
// delivery order.
inline std::vector<std::string> interrupts(const RunResults& r) {
    // The record's name holds the interrupt and its value the time: module "a.tx", name "ev 0 0
    // -1" and value 0 become "a.tx 0 0 -1 @0".
    std::vector<std::string> out;
    for (const ScalarRecord& s : r.scalars)
        if (!s.kernel && s.name.rfind("ev ", 0) == 0)
            out.push_back(fmt::format("{} {} @{}", s.module, s.name.substr(3), s.value));
    return out;
}

// The value of the last scalar `name` of `module`; NaN when absent.
inline double scalar(const RunResults& r, const std::string& module, const std::string& name) {
    // NaN equals nothing, so EXPECT_EQ against a number fails when the scalar is absent. Kernel
    // scalars are searched too.
    double v = std::numeric_limits<double>::quiet_NaN();
    for (const ScalarRecord& s : r.scalars)
        if (s.module == module && s.name == name) v = s.value;
    return v;
}

inline bool any_error_mentions(const RunResults& r, const std::string& text) {
    for (const std::string& l : r.error_lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace cellsim::testing

#endif
