// --set PATH=VALUE and set_path: typing by the declared value, and the
// errors for values that do not parse and paths that do not exist.
#include <gtest/gtest.h>

#include "cellsim/scenario.h"

using namespace cellsim;

namespace {

// Each table-driven case loads the fixture scenario afresh, applies one assignment, and then
// checks either the attribute it should have changed or the text of the ScenarioError it raised.
// Small accessors reach the attributes through fixed node, module and link positions, so they
// depend on the order of entries in the fixture. The simulation and set_path tests instead keep
// one Scenario through several changes, so the order of their steps matters.
const std::string full = std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/full.toml";

// Returns a reference into the scenario's own vector, so it must not outlive that scenario. A
// missing name throws instead of giving a default, which makes a renamed fixture attribute show up
// as a test error.
const Value& attr(const std::vector<Attribute>& attrs, const std::string& name) {
    for (const auto& a : attrs)
        if (a.name == name) return a.value;
    throw std::runtime_error("no attribute " + name);
}

// Empty text means the assignment was accepted. Only ScenarioError is turned into text; another
// exception type passes through and fails the calling test.
std::string error_of(Scenario& sc, const std::string& assignment) {
    try {
        apply_override(sc, assignment);
    } catch (const ScenarioError& e) {
        return e.what();
    }
    return "";
}

struct Good {
    const char* assignment;
    Value expected;
    // A function rather than a stored reference, because each case loads its own Scenario and the
    // attribute can only be looked up after that.
    const Value& (*where)(const Scenario&);
};

// Node 0 is 'net', with 'source' as module 0 and 'queue' as module 1; node 1 is 'far'. Reordering
// them in the fixture breaks these lookups.
const Value& grid(const Scenario& sc) { return attr(sc.nodes[0].modules[1].attributes, "Network Grid Size"); }
const Value& stop(const Scenario& sc) { return attr(sc.nodes[0].modules[0].attributes, "Stop Time"); }
const Value& interarrival(const Scenario& sc) {
    return attr(sc.nodes[0].modules[0].attributes, "Call Interarrival Time");
}
const Value& trace_on(const Scenario& sc) { return attr(sc.nodes[0].modules[1].attributes, "Trace On"); }
const Value& geo_x(const Scenario& sc) { return attr(sc.nodes[0].attributes, "geo_x"); }
// The attribute's name itself holds a dot, so "far.dotted.name" must not be taken as attribute
// "name" of a module "dotted".
const Value& dotted(const Scenario& sc) { return attr(sc.nodes[1].attributes, "dotted.name"); }
const Value& speed(const Scenario& sc) { return attr(sc.links[0].attributes, "Propagation Speed"); }

}  // namespace

TEST(ScenarioOverride, ValuesTakeTheDeclaredType) {
    // The declaration decides the type, not the look of the text: "5" becomes integer 5 for
    // dotted.name, while "-12" becomes float -12.0 for geo_x.
    const Good cases[] = {
        {"net.queue.Network Grid Size=8", Value{int64_t{8}}, grid},
        {"net.queue.Network Grid Size=+3", Value{int64_t{3}}, grid},
        {"net.source.Stop Time=100", Value{100.0}, stop},  // a float accepts integer text
        {"net.source.Stop Time=2.5e3", Value{2500.0}, stop},
        {"net.source.Call Interarrival Time=constant (2)", Value{std::string("constant (2)")}, interarrival},
        {"net.source.Call Interarrival Time=a=b", Value{std::string("a=b")}, interarrival},  // split at the first '='
        {"net.queue.Trace On=true", Value{true}, trace_on},
        {"net.geo_x=-12", Value{-12.0}, geo_x},
        {"far.dotted.name=5", Value{int64_t{5}}, dotted},
        {"link.backhaul.Propagation Speed=2e8", Value{2e8}, speed},
    };
    for (const Good& c : cases) {
        Scenario sc = load_scenario(full);
        EXPECT_NO_THROW(apply_override(sc, c.assignment)) << c.assignment;
        EXPECT_EQ(c.where(sc), c.expected) << c.assignment;
    }
}

TEST(ScenarioOverride, SimulationSettings) {
    Scenario sc = load_scenario(full);
    apply_override(sc, "simulation.duration=10");
    apply_override(sc, "simulation.seed=99");
    apply_override(sc, "simulation.neighbour_seeding=run");
    // The blank after the comma is not part of the second name.
    apply_override(sc, "simulation.libraries=A, B");
    EXPECT_EQ(sc.sim.duration, 10.0);
    EXPECT_EQ(sc.sim.seed, 99u);
    EXPECT_FALSE(sc.sim.clock_seeding);
    EXPECT_EQ(sc.sim.libraries, (std::vector<std::string>{"A", "B"}));

    // Without "formats" among the model directories its format files go.
    apply_override(sc, "simulation.model_dirs=");
    // Empty text still leaves one model directory, the scenario's own.
    EXPECT_EQ(sc.sim.model_dirs, std::vector<std::string>{sc.dir});
    ASSERT_EQ(sc.formats.size(), 1u);
    EXPECT_EQ(sc.formats[0].name, "call");
    // Formats are gathered again when the directories change, so the count goes from one back up
    // to three.
    apply_override(sc, "simulation.model_dirs=formats");
    EXPECT_EQ(sc.formats.size(), 3u);
}

TEST(ScenarioOverride, BadValuesAndUnknownPathsSayWhatIsExpected) {
    struct Bad {
        const char* assignment;
        // Matched as a substring, so one message can be checked in several parts, as the two
        // 'durration' cases do.
        const char* fragment;
    };
    const Bad cases[] = {
        {"net.queue.Network Grid Size=8.5", "'net.queue.Network Grid Size': expected integer (as declared at "},
        {"net.queue.Network Grid Size=eight", "got string \"eight\""},
        {"net.queue.Network Grid Size=", "expected integer"},
        {"net.source.Stop Time=soon", "expected float"},
        {"net.queue.Trace On=yes", "expected boolean"},
        {"net.queue.Network Grid Size 8", "expected PATH=VALUE"},
        {"simulation.durration=5", "unknown simulation setting 'durration' (settings: 'libraries', 'duration', 'seed'"},
        {"simulation.durration=5", "did you mean 'duration'?"},
        {"simulation.model_dirs=nowhere", "model directory 'nowhere'"},
        {"simulation.libraries=A,,B", "'libraries' must be a list of model library names, at least one"},
        {"nett.queue.Network Grid Size=8", "no node named 'nett' (nodes: 'net', 'far'"},
        {"net.queue.Network Grid=8",
         "module 'net.queue' has no attribute 'Network Grid' (attributes: 'Network Grid Size', 'Handover Time', 'Trace On')"},
        {"net.queu.Network Grid Size=8", "node 'net' has no module or attribute 'queu' (modules: 'source', 'queue'"},
        {"net.geo_w=1", "node attributes: 'geo_x', 'geo_y', 'geo_z'"},
        {"link.uplink.delay=1", "no link named 'uplink' (links: 'backhaul')"},
        {"link.backhaul.speed=1",
         "link 'backhaul' has no attribute 'speed' (attributes: 'delay', 'Propagation Speed')"},
        {"duration=5", "no named parameter 'duration' (parameters: none); other paths are simulation.<setting>"},
    };
    for (const Bad& c : cases) {
        Scenario sc = load_scenario(full);
        std::string msg = error_of(sc, c.assignment);
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << c.assignment << " gave: " << msg;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; empty text gives npos and fails.
        EXPECT_EQ(msg.rfind("--set ", 0), 0u) << msg;
    }
}

TEST(ScenarioOverride, SetPathConvertsTypedValues) {
    Scenario sc = load_scenario(full);
    set_path(sc, "net.source.Stop Time", Value{int64_t{7}});  // integer widens to float
    EXPECT_EQ(stop(sc), Value{7.0});
    set_path(sc, "net.queue.Network Grid Size", Value{std::string("12")});  // text is parsed
    EXPECT_EQ(grid(sc), Value{int64_t{12}});
    // Conversion between numbers goes one way: even a whole float such as 4.0 is refused for an
    // integer.
    EXPECT_THROW(set_path(sc, "net.queue.Network Grid Size", Value{4.0}), ScenarioError);
    EXPECT_THROW(set_path(sc, "net.source.Call Interarrival Time", Value{int64_t{1}}), ScenarioError);
    // Integer 1 does not count as true.
    EXPECT_THROW(set_path(sc, "net.queue.Trace On", Value{int64_t{1}}), ScenarioError);
    EXPECT_EQ(grid(sc), Value{int64_t{12}});  // a refused value changes nothing
}

TEST(ScenarioValue, TextAsAUserWouldWriteIt) {
    // A whole float keeps its ".0", which tells it apart from an integer.
    EXPECT_EQ(value_to_string(Value{1000.0}), "1000.0");
    EXPECT_EQ(value_to_string(Value{0.1}), "0.1");
    EXPECT_EQ(value_to_string(Value{int64_t{-3}}), "-3");
    EXPECT_EQ(value_to_string(Value{std::string("exponential (1)")}), "exponential (1)");
    EXPECT_EQ(value_to_string(Value{false}), "false");
    EXPECT_STREQ(value_type_name(Value{1.0}), "float");
    EXPECT_EQ((SourcePos{"a.toml", 3, 7}.str()), "a.toml:3:7");
}
