// Bad scenario files through the real cellsim binary: each names the file,
// line and column and what was expected, exits with status 2, and no run
// starts (no results database appears).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "run_cellsim.h"

namespace fs = std::filesystem;
using namespace cellsim_test;

namespace {

// One row of the table. The name gives the fixture's path, the output directory and the test's own
// name, so it has to be unique and made of letters, digits and underscores only, as googletest
// requires of parameter names.
struct BadFile {
    const char* name;      // tests/fixtures/bad/<name>.toml
    const char* expected;  // a fragment of the message
};

const BadFile bad_files[] = {
    {"syntax", "bad/syntax.toml:5:8: Error while parsing value"},
    {"unknown_section",
     "bad/unknown_section.toml:22:2: scenario: unknown key 'simulaton' (expected one of 'simulation'"},
    {"unknown_simulation_key", "bad/unknown_simulation_key.toml:5:1: [simulation]: unknown key 'durration'"},
    {"no_simulation", "bad/no_simulation.toml:1:1: missing [simulation] table"},
    {"empty_libraries",
     "bad/empty_libraries.toml:3:1: [simulation]: 'libraries' must be a list of model library names, at least one, "
     "got an empty list"},
    {"library_not_string",
     "bad/library_not_string.toml:3:39: [simulation]: every entry of 'libraries' must be a non-empty string, got integer 3"},
    {"no_duration", "bad/no_duration.toml:2:1: [simulation]: missing 'duration'"},
    {"duration_zero",
     "bad/duration_zero.toml:4:1: [simulation]: 'duration' must be a positive number of simulated seconds, got 0"},
    {"duration_negative",
     "bad/duration_negative.toml:4:1: [simulation]: 'duration' must be a positive number of simulated seconds, got -5.5"},
    {"duration_string",
     "bad/duration_string.toml:4:1: [simulation]: 'duration' must be a positive number of simulated seconds, got string \"1h\""},
    {"seed_negative",
     "bad/seed_negative.toml:5:1: [simulation]: 'seed' must be a whole number from 0 to 18446744073709551615, got -1"},
    {"neighbour_seeding",
     "bad/neighbour_seeding.toml:5:1: [simulation]: 'neighbour_seeding' must be \"run\" or \"clock\", got string \"wall\""},
    {"missing_model_dir", "bad/missing_model_dir.toml:5:1: [simulation]: model directory 'nowhere'"},
    {"no_nodes", "bad/no_nodes.toml:1:1: the scenario has no [[node]]"},
    {"duplicate_node", "bad/duplicate_node.toml:23:1: node: duplicate node name 'net'"},
    {"reserved_node_name", "bad/reserved_node_name.toml:7:1: node: 'link' is reserved"},
    {"dotted_module_name", "bad/dotted_module_name.toml:10:1: node 'net': module: name 'a.b' must not contain '.'"},
    {"duplicate_module", "bad/duplicate_module.toml:19:1: node 'net': module: duplicate module name 'queue'"},
    {"missing_process", "bad/missing_process.toml:9:1: module 'net.queue': missing 'process'"},
    {"unknown_module_key", "bad/unknown_module_key.toml:16:1: module 'net.queue': unknown key 'subqueue'"},
    {"subqueues_string",
     "bad/subqueues_string.toml:16:1: module 'net.queue': 'subqueues' must be a positive integer, got string \"16\""},
    {"subqueues_zero",
     "bad/subqueues_zero.toml:16:1: module 'net.queue': 'subqueues' must be a positive integer, got integer 0"},
    {"capacity_without_subqueues",
     "bad/capacity_without_subqueues.toml:12:1: module 'net.source': 'capacity' applies to queue modules only"},
    {"attribute_array",
     "bad/attribute_array.toml:12:36: module 'net.source': attribute 'cells' must be an integer, float, string or boolean, got array"},
    {"stream_unknown_module", "bad/stream_unknown_module.toml:24:1: stream: node 'net' has no module 'sink'"},
    {"stream_unknown_node", "bad/stream_unknown_node.toml:23:1: stream: no node named 'nett'"},
    {"stream_negative_index",
     "bad/stream_negative_index.toml:19:1: stream 'from': stream index must be 0 or more, got -1"},
    {"stream_unclosed_index",
     "bad/stream_unclosed_index.toml:19:1: stream 'from': 'net.source[0' must be \"node.module[index]\""},
    {"stream_to_itself",
     "bad/stream_to_itself.toml:19:1: stream: 'from' and 'to' are the same module 'net.source'; a stream joins two modules"},
    {"stream_output_twice",
     "bad/stream_output_twice.toml:23:1: stream: output stream 0 of module 'net.source' is already connected"},
    {"stream_index_too_large",
     "bad/stream_index_too_large.toml:20:1: stream 'to': stream index must be 4095 or less, got 4096"},
    {"stream_unknown_key", "bad/stream_unknown_key.toml:20:1: stream: unknown key 'into'"},
    {"link_unknown_node", "bad/link_unknown_node.toml:25:1: link 'backhaul': 'to' names no node: 'far'"},
    {"duplicate_link", "bad/duplicate_link.toml:28:1: link: duplicate link name 'l'"},
    {"format_field_type",
     "bad/format_field_type.toml:7:28: packet format 'call': 'distance' must be \"int\" or \"double\", got string \"float\""},
    {"format_unknown_key", "bad/format_unknown_key.toml:7:1: packet format 'call': unknown key 'field'"},
    {"campaign_unknown_path",
     "bad/campaign_unknown_path.toml:26:1: [campaign.vary]: 'net.queue.Network Grid': module 'net.queue' has no attribute 'Network Grid'"},
    {"campaign_value_type",
     "bad/campaign_value_type.toml:24:1: [campaign.vary]: 'net.queue.Network Grid Size': expected integer (as declared at bad/campaign_value_type.toml:17:16), got string \"eight\""},
    {"campaign_replications_zero",
     "bad/campaign_replications_zero.toml:23:1: [campaign]: 'replications' must be a positive integer, got integer 0"},
    {"campaign_empty_values",
     "bad/campaign_empty_values.toml:23:1: [campaign.vary]: 'simulation.duration' must be a non-empty array of values or a range { from = A, to = B, step = S }, got an empty array"},
    {"warmup_too_long",
     "bad/warmup_too_long.toml:5:1: [simulation]: 'warmup' (100 s) must be shorter than 'duration' (100 s, bad/warmup_too_long.toml:4:1)"},
    {"counters_unknown_module",
     "bad/counters_unknown_module.toml:24:1: [counters]: 'net.cell' is not a module of the scenario"},
    {"counters_bad_type",
     "bad/counters_bad_type.toml:24:32: [counters]: 'net.queue': \"next_handover_time:float\": the type after ':' must be int or double"},
    {"counters_unknown_variable",
     "bad/counters_unknown_variable.toml:24:16: [counters]: process model \"TARQ_queue\" of net.queue has no state variable \"newcall_dropped\""},
    {"metric_not_string",
     "bad/metric_not_string.toml:23:1: [metrics]: 'drop rate' must be an expression (a non-empty string), or a probability { events = \"...\", trials = \"...\" }, got float 0.5"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Without it a failure would show the raw bytes of the two pointers instead of the case's name.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

// Holds no state; it only ties the table's rows to the TEST_P below.
class BadScenario : public testing::TestWithParam<BadFile> {};

}  // namespace

TEST_P(BadScenario, NamesWhereAndWhatAndExitsTwo) {
    const BadFile& bad = GetParam();
    // The directory carries the case's name, so one case's database cannot be taken for another's.
    std::string out = fresh_dir(std::string("bad_") + bad.name) + "/r.db";
    // The scenario is given relative to the fixtures directory, which is also the working
    // directory. The message repeats the path as it was given, so this is what makes it start with
    // bad/ as the table expects, wherever the source tree lies.
    Outcome o = run_cellsim({"run", std::string("bad/") + bad.name + ".toml", "--out", out},
                            in_dir(CELLSIM_TEST_FIXTURES));
    // These are EXPECTs, so a wrong status still lets the message and the missing database be
    // checked in the same run.
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find(bad.expected), std::string::npos) << "stderr: " << o.err;
    // The message belongs on stderr alone; a program reading stdout must get nothing from a
    // refused scenario.
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(out)) << "a run started";
}

// The generator turns each row's name into the last part of the test name, as in
// Files/BadScenario.NamesWhereAndWhatAndExitsTwo/syntax, so one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Files, BadScenario, testing::ValuesIn(bad_files),
                         [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

// Every file in bad/ is in the table above, so none goes untested.
TEST(BadScenarioTable, CoversEveryFile) {
    // This set catches a file without a row. The opposite slip, a row without a file, shows up in
    // the parameterized test, as the expected message would not be printed.
    std::set<std::string> listed;
    for (const BadFile& b : bad_files) listed.insert(std::string(b.name) + ".toml");
    // The iterator does not descend into subdirectories, so a fixture put in one would not be
    // checked here.
    for (const auto& e : fs::directory_iterator(std::string(CELLSIM_TEST_FIXTURES) + "/bad"))
        if (e.path().extension() == ".toml") {
            // An EXPECT inside the loop reports every unlisted file in one go instead of stopping
            // at the first.
            EXPECT_TRUE(listed.count(e.path().filename().string())) << e.path();
        }
}

TEST(CommandLineErrors, ExitTwo) {
    // Each inner list is one full argument list, and the empty one runs the binary with no
    // arguments at all. The cases cover bad flags and flag values, an unknown subcommand, --set
    // assignments that do not fit the scenario, options that exclude each other and a file that
    // does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"run", "--no-such-flag"},
        {"run", "--seed", "x"},
        {"run", "--seed", "-3"},
        {"run", "--duration", "0"},
        {"no-such-subcommand"},
        {},
        {"run", std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/full.toml", "--set",
         "net.queue.Network Grid Size=big"},
        {"run", std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/full.toml", "--set", "net.queue.Grid=4"},
        {"run", std::string(CELLSIM_TEST_FIXTURES) + "/scenario_full/full.toml", "--json", "--console", "-"},
        {"run", std::string(CELLSIM_TEST_FIXTURES) + "/no-such-file.toml"},
    };
    for (const auto& args : cases) {
        Outcome o = run_cellsim(args, in_dir(fresh_dir("usage")));
        // The arguments joined by spaces label each failure, since all the cases share one test.
        // For the empty list the label is empty too.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(o.status, 2) << shown << "\n" << o.err;
        // Only the presence of a message is checked, not its words, which differ from case to
        // case.
        EXPECT_FALSE(o.err.empty()) << shown;
        EXPECT_EQ(o.out, "") << shown;
    }
}

TEST(CommandLine, VersionAndHelp) {
    Outcome v = run_cellsim({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The version macro is joined to the literals around it, so it has to be a string
    // literal itself. The revision after it is left open, as it changes with the source.
    EXPECT_EQ(v.out.rfind("cellsim " CELLSIM_VERSION_TEXT " (source revision ", 0), 0u) << v.out;
    Outcome h = run_cellsim({"--help"});
    EXPECT_EQ(h.status, 0);
    // The two spaces are part of the match, so changing the column layout of the exit status list
    // breaks this check.
    EXPECT_NE(h.out.find("130  interrupted"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("run"), std::string::npos);
    Outcome rh = run_cellsim({"run", "--help"});
    EXPECT_EQ(rh.status, 0);
    // The last entry is no flag but a heading of the help text, searched for in the same way. A
    // new flag of run is not noticed by this test until it is added here.
    for (const char* flag : {"--set", "--seed", "--duration", "--out", "--json", "--quiet", "--record-vectors",
                             "--cell-series", "--strict", "--trace", "--trace-file", "--trace-module", "--ltrace",
                             "--break", "--animate", "--console", "Exit statuses"})
        EXPECT_NE(rh.out.find(flag), std::string::npos) << flag;
}
