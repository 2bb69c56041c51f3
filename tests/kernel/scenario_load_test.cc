// load_scenario on well-formed files: what every section becomes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cellsim/scenario.h"

namespace fs = std::filesystem;
using namespace cellsim;

namespace {

// Loads scenario files through load_scenario and checks the resulting Scenario field by field. One
// test reads the shared full.toml fixture, and others write small files into temporary directories
// of their own, so that defaults, the search for packet format files and error positions can be
// checked in isolation. The lookup helpers search by name and return references or pointers into
// the loaded Scenario, which must therefore outlive them. Failures to load are expected as
// ScenarioError.
const std::string fixtures = CELLSIM_TEST_FIXTURES;

std::vector<std::string> names_of(const std::vector<Attribute>& attrs) {
    std::vector<std::string> out;
    for (const auto& a : attrs) out.push_back(a.name);
    return out;
}

// Returns the first match as a reference into attrs, so the vector must outlive the result. A
// missing name throws instead of returning a dummy, which ends the test with the name in the
// message.
const Attribute& attr(const std::vector<Attribute>& attrs, const std::string& name) {
    for (const auto& a : attrs)
        if (a.name == name) return a;
    throw std::runtime_error("no attribute " + name);
}

// The pointer refers into sc.formats and is valid only while that vector is left alone. A missing
// format gives nullptr, so callers assert on it before they read any fields.
const PacketFormat* format(const Scenario& sc, const std::string& name) {
    for (const auto& f : sc.formats)
        if (f.name == name) return &f;
    return nullptr;
}

// A scenario file in a fresh directory of its own.
std::string write_scenario(const std::string& name, const std::string& text) {
    fs::path dir = fs::path(testing::TempDir()) / ("scenario_load_" + name);
    // Clears what an earlier run left behind. The format tests put more files into this directory,
    // and a stale *.pkformat.toml would otherwise be loaded along with the new scenario.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "s.toml";
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before a caller loads the file.
    std::ofstream(file) << text;
    return file.string();
}

}  // namespace

TEST(ScenarioLoad, FullFixtureKeepsValuesTypesAndDeclaredOrder) {
    std::string path = fixtures + "/scenario_full/full.toml";
    Scenario sc = load_scenario(path);
    // sc.path is expected exactly as passed in, but sc.dir in normalised form, so the expected
    // directory is normalised here too, for instance where the fixture path contains "..".
    std::string dir = fs::path(path).parent_path().lexically_normal().string();

    EXPECT_EQ(sc.path, path);
    EXPECT_EQ(sc.dir, dir);
    EXPECT_EQ(sc.sim.libraries, (std::vector<std::string>{"TARQ_subnet-scenario1", "UMTSandTARQ_subnet-scenario1"}));
    EXPECT_EQ(sc.sim.duration, 3600.0);  // an integer in the file
    EXPECT_EQ(sc.sim.seed, 7u);
    EXPECT_TRUE(sc.sim.clock_seeding);
    // The scenario's directory first, then the listed ones, without repeats.
    EXPECT_EQ(sc.sim.model_dirs, (std::vector<std::string>{dir, dir + "/formats"}));

    // The scenario's own format shadows formats/call.pkformat.toml; fields
    // keep the order they are written in.
    const PacketFormat* call = format(sc, "call");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->fields.size(), 3u);
    EXPECT_EQ(call->fields[0].name, "remain");
    EXPECT_EQ(call->fields[1].name, "distance");
    EXPECT_EQ(call->fields[1].type, FieldType::Double);
    EXPECT_EQ(call->fields[2].name, "service");
    EXPECT_EQ(call->pos.file, path);
    const PacketFormat* signal = format(sc, "signal");
    ASSERT_NE(signal, nullptr);
    ASSERT_EQ(signal->fields.size(), 2u);
    EXPECT_EQ(signal->fields[0].name, "strength");
    EXPECT_EQ(signal->fields[1].type, FieldType::Int);
    ASSERT_NE(format(sc, "empty"), nullptr);
    // call, signal and empty make three: the shadowed call from the formats directory must not
    // appear as a second entry.
    EXPECT_EQ(sc.formats.size(), 3u);

    ASSERT_EQ(sc.nodes.size(), 2u);
    const Node& net = sc.nodes[0];
    EXPECT_EQ(net.name, "net");
    EXPECT_EQ(names_of(net.attributes), (std::vector<std::string>{"geo_x", "geo_y", "geo_z"}));
    ASSERT_EQ(net.modules.size(), 2u);
    const Module& source = net.modules[0];
    EXPECT_EQ(source.kind, ModuleKind::Processor);
    EXPECT_EQ(source.process, "TARQ_source");
    EXPECT_EQ(names_of(source.attributes),
              (std::vector<std::string>{"Call Interarrival Time", "Packet Format", "Stop Time", "number of cells"}));
    // The expected type is spelled out each time: -1.0 is a double, int64_t{16} an integer. The
    // declared type matters later, because overrides are converted to it.
    EXPECT_EQ(attr(source.attributes, "Stop Time").value, Value{-1.0});
    EXPECT_EQ(attr(source.attributes, "number of cells").value, Value{int64_t{16}});
    // This is the line of "Stop Time" within full.toml, so adding or removing lines above it in
    // the fixture means changing this number.
    EXPECT_EQ(attr(source.attributes, "Stop Time").pos.line, 19);

    const Module& queue = net.modules[1];
    EXPECT_EQ(queue.kind, ModuleKind::Queue);
    EXPECT_EQ(queue.subqueues, 16);
    EXPECT_EQ(queue.subqueue_capacity, 100);
    EXPECT_EQ(attr(queue.attributes, "Network Grid Size").value, Value{int64_t{4}});
    EXPECT_EQ(attr(queue.attributes, "Handover Time").value, Value{std::string("exponential (300)")});
    EXPECT_EQ(attr(queue.attributes, "Trace On").value, Value{false});

    const Node& far = sc.nodes[1];
    EXPECT_EQ(attr(far.attributes, "dotted.name").value, Value{int64_t{2}});
    EXPECT_EQ(far.modules[0].subqueue_capacity, -1);

    ASSERT_EQ(sc.streams.size(), 2u);
    EXPECT_EQ(sc.streams[1].from.index, 1);
    EXPECT_EQ(sc.streams[1].to.node, "far");
    EXPECT_EQ(sc.streams[1].to.module, "sink");
    EXPECT_EQ(sc.streams[1].to.index, 0);  // no [i]: stream 0

    ASSERT_EQ(sc.links.size(), 1u);
    EXPECT_EQ(sc.links[0].from_node, "net");
    EXPECT_EQ(sc.links[0].to_node, "far");
    EXPECT_EQ(sc.links[0].delay_stage, "link_delay");
    EXPECT_EQ(attr(sc.links[0].attributes, "Propagation Speed").value, Value{3e8});

    // Fatal, because the lines below dereference the optional campaign.
    ASSERT_TRUE(sc.campaign);
    EXPECT_EQ(sc.campaign->replications, 3);
    EXPECT_EQ(sc.campaign->base_seed, 100u);
    ASSERT_EQ(sc.campaign->params.size(), 3u);  // in declared, not alphabetical, order
    EXPECT_EQ(sc.campaign->params[0].path, "simulation.duration");
    // One list may mix types: 100 stays an integer beside the double 200.5, and is not widened to
    // match it.
    EXPECT_EQ(sc.campaign->params[0].values, (std::vector<Value>{int64_t{100}, 200.5}));
    EXPECT_EQ(sc.campaign->params[1].path, "net.queue.Network Grid Size");
    EXPECT_EQ(sc.campaign->params[2].path, "net.source.Call Interarrival Time");
    ASSERT_EQ(sc.metrics.size(), 2u);
    EXPECT_EQ(sc.metrics[0].name, "drop rate");
    EXPECT_EQ(sc.metrics[0].expression, "drops / calls");
    EXPECT_EQ(sc.metrics[1].name, "accepted");
}

// Gives only libraries, a duration and one named node. Everything checked below is therefore
// filled in by the loader: seed 1, no clock seeding, the scenario's own directory as the sole
// model directory, and no campaign, metrics or modules.
TEST(ScenarioLoad, DefaultsOfAMinimalScenario) {
    std::string path = write_scenario("minimal", R"(
[simulation]
libraries = ["lib"]
duration = 0.5
[[node]]
name = "n"
)");
    Scenario sc = load_scenario(path);
    EXPECT_EQ(sc.sim.seed, 1u);
    EXPECT_FALSE(sc.sim.clock_seeding);
    EXPECT_EQ(sc.sim.model_dirs, (std::vector<std::string>{fs::path(path).parent_path().string()}));
    EXPECT_FALSE(sc.campaign);
    EXPECT_TRUE(sc.metrics.empty());
    EXPECT_TRUE(sc.nodes[0].modules.empty());
}

TEST(ScenarioLoad, FormatFilesInTheScenarioDirectoryAreFoundAndEarlierDirectoriesWin) {
    std::string path = write_scenario("formats", R"(
[simulation]
libraries = ["lib"]
duration = 1
model_dirs = ["more"]
[[node]]
name = "n"
)");
    fs::path dir = fs::path(path).parent_path();
    fs::create_directories(dir / "more");
    std::ofstream(dir / "call.pkformat.toml") << "fields = { remain = \"int\" }\n";
    std::ofstream(dir / "more" / "call.pkformat.toml") << "fields = { other = \"double\" }\n";
    std::ofstream(dir / "more" / "x.pkformat.toml") << "fields = { a = \"double\" }\n";
    // This text is not valid TOML. Loading still succeeds, which shows that a file without the
    // .pkformat.toml ending is not parsed.
    std::ofstream(dir / "more" / "notes.toml") << "not = a format\n";
    Scenario sc = load_scenario(path);
    // Three format files lead to two formats: call exists in both directories and the one beside
    // the scenario wins, as its field "remain" shows, while x comes from "more".
    ASSERT_EQ(sc.formats.size(), 2u);
    EXPECT_EQ(sc.formats[0].name, "call");
    EXPECT_EQ(sc.formats[0].fields[0].name, "remain");
    EXPECT_EQ(sc.formats[1].name, "x");
}

TEST(ScenarioLoad, ErrorsInAFormatFileNameThatFile) {
    std::string path = write_scenario("badformat", R"(
[simulation]
libraries = ["lib"]
duration = 1
[[node]]
name = "n"
)");
    fs::path file = fs::path(path).parent_path() / "call.pkformat.toml";
    // In this line the key "remain" starts at column 12, counted from 1, which is where the
    // expected ":1:12:" below comes from. Changing the spacing moves it.
    std::ofstream(file) << "fields = { remain = \"long\" }\n";
    try {
        load_scenario(path);
        // FAIL records a failure and returns rather than throwing, so the handler below does not
        // catch it.
        FAIL() << "no error";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            file.string() + ":1:12: packet format 'call': 'remain' must be \"int\" or \"double\", got string \"long\"");
    }
}

TEST(ScenarioLoad, AMissingFileIsAScenarioError) {
    EXPECT_THROW(load_scenario(fixtures + "/no/such/file.toml"), ScenarioError);
    // The path exists but is a directory, which must be refused in the same way as a missing file.
    EXPECT_THROW(load_scenario(fixtures), ScenarioError);
}
