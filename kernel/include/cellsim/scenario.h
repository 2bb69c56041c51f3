// A parsed scenario: everything a run needs besides its options.
//
// Produced by load_scenario() (kernel/scenario/) from a TOML file, consumed
// by run_simulation (cellsim/simulation.h). Values keep their TOML type;
// the kernel converts them when a model reads an attribute.
#ifndef CELLSIM_SCENARIO_H
#define CELLSIM_SCENARIO_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/api/kernel_export.h"

namespace cellsim {

// Where something was written, for error messages ("file:line:column").
struct CELLSIM_EXPORT SourcePos {
    std::string file;
    int line = 0;
    int column = 0;
    std::string str() const;
    std::string prefix() const;  // "file:line:column: " to put before a message; "" without a place
};

// A typed value: TOML integer, float, string or boolean.
using Value = std::variant<int64_t, double, std::string, bool>;
CELLSIM_EXPORT std::string value_to_string(const Value& v);  // as a user would write it
CELLSIM_EXPORT const char* value_type_name(const Value& v);  // "integer", "float", "string", "boolean"

struct Attribute {
    std::string name;
    Value value;
    SourcePos pos;
};

enum class FieldType { Int, Double };

struct FieldDecl {
    std::string name;
    FieldType type;
};

struct PacketFormat {
    std::string name;
    std::vector<FieldDecl> fields;
    SourcePos pos;
};

enum class ModuleKind { Processor, Queue };

struct Module {
    std::string name;
    ModuleKind kind = ModuleKind::Processor;
    std::string process;             // process model name, e.g. "TARQ_queue"
    int subqueues = 0;               // queue modules: number of subqueues
    int64_t subqueue_capacity = -1;  // packets per subqueue, -1: unlimited
    std::vector<Attribute> attributes;
    SourcePos pos;
};

struct Node {
    std::string name;
    std::vector<Attribute> attributes;  // e.g. "geo_x", "geo_y", "geo_z"
    std::vector<Module> modules;
    SourcePos pos;
};

// "node.module[index]"
struct Endpoint {
    std::string node;
    std::string module;
    int index = 0;
    SourcePos pos;
};

struct Stream {
    Endpoint from;  // output stream `from.index` of from-module
    Endpoint to;    // input stream `to.index` of to-module
    SourcePos pos;
};

// Point-to-point link between two nodes. The delay stage is an exported
// function `double stage(ObjId link)` of a loaded model library.
struct Link {
    std::string name;
    std::string from_node;              // transmitter end
    std::string to_node;                // receiver end
    std::string delay_stage;            // e.g. "link_delay"; empty: use the "delay" attribute
    std::vector<Attribute> attributes;  // "delay", "Propagation Speed", ...
    SourcePos pos;
};

struct Settings {
    std::vector<std::string> libraries;  // deliverable names, e.g. "TARQ_subnet-scenario1"
    double duration = 0.0;               // simulated seconds
    uint64_t seed = 1;
    std::vector<std::string> model_dirs;  // resolved to absolute paths
    bool clock_seeding = false;           // model generators seeded from the processor clock
    // Statistics window: from `warmup` to the end, recorded as "<name>
    // (window)" copies of the counters and of the kernel's scalars and
    // statistics (plain names cover the whole run). 0: the window is the
    // whole run.
    double warmup = 0.0;
    bool warmup_auto = false;      // "auto": the detected transient, found after the run
    double series_interval = 0.0;  // > 0: sample the counters every this many seconds
    SourcePos pos;
    // Where each setting was given, by key ("file:line:column", "--set
    // simulation.warmup=200", "--warmup 200"), for the messages of the
    // checks between settings; a setting at its default has none.
    std::map<std::string, std::string, std::less<>> given_at;

    bool windowed() const { return warmup > 0 || warmup_auto; }
};

// A numeric state variable of a module that the kernel reads by name
// through the process model's svar entry point: at the warm-up, at the
// end, and at every sample of a series.
struct CounterDecl {
    std::string module;               // "node.module"
    std::string name;                 // the state variable
    FieldType type = FieldType::Int;  // C int or double in the state block
    SourcePos pos;
};

// One parameter of a campaign grid.
struct CampaignParam {
    std::string path;  // a --set path
    std::vector<Value> values;
    SourcePos pos;
};

// A derived metric: a named expression over a run's scalars.
// A probability written { events = "E", trials = "T" } in [metrics] comes
// as three: "NAME (events)" = E, "NAME (trials)" = T, and NAME = their
// ratio, so the pooled counts are stored beside it for exact bounds.
struct DerivedMetric {
    std::string name;
    std::string expression;
    SourcePos pos;
};

// A named number that attribute values refer to in ${...} expressions
// ("Call Duration" = "exponential (${load * 16})"). Declared by a
// [campaign.vary] key without a dot; a run gets its value with
// `--set NAME=VALUE` (a campaign run: from its parameter point).
struct NamedParam {
    std::string name;
    std::optional<double> value;
    SourcePos pos;
};

struct Campaign {
    std::string name;   // [campaign] name: runs show as <name>/<point>/<rep>
    std::string notes;  // free-form, kept with every run
    std::vector<CampaignParam> params;
    int replications = 1;
    uint64_t base_seed = 1;
    SourcePos pos;
};

struct Scenario {
    std::string path;  // absolute path of the file
    std::string dir;   // its directory
    Settings sim;
    std::vector<PacketFormat> formats;
    std::vector<Node> nodes;
    std::vector<Stream> streams;
    std::vector<Link> links;
    std::optional<Campaign> campaign;
    std::vector<DerivedMetric> metrics;
    std::vector<NamedParam> params;  // the named numbers, in declared order
    // [counters]; when the table is absent, every module whose process model
    // answers the well-known names (default_counter_names) has those read.
    std::vector<CounterDecl> counters;
    bool counters_declared = false;
};

// newcall_total, newcall_drop, handover_total, handover_drop: the cell
// controllers' counters (C ints).
CELLSIM_EXPORT const std::vector<std::string>& default_counter_names();

// A bad scenario file or override: the message names file, line, column
// and what was expected. Maps to exit status 2.
class CELLSIM_EXPORT ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses and checks a scenario file. Throws ScenarioError.
CELLSIM_EXPORT Scenario load_scenario(const std::string& path);

// Applies one "--set PATH=VALUE" override, typed as the scenario declares
// the value at PATH (e.g. "net.queue.Network Grid Size=8",
// "simulation.duration=100"). Unknown path: ScenarioError.
CELLSIM_EXPORT void apply_override(Scenario& sc, const std::string& assignment);

// Sets the value at PATH, converted to the type the scenario declares there.
// A PATH without a dot names a named parameter (a number). `origin` says
// where a [simulation] setting was given, for the messages of the checks
// between settings (check_settings, cellsim/settings.h); empty: "PATH=VALUE".
CELLSIM_EXPORT void set_path(Scenario& sc, const std::string& path, const Value& value, const std::string& origin = "");

// Replaces every ${EXPR} in the attribute values by the expression's value
// over the named parameters. A value that is one ${EXPR} alone becomes a
// number (an integer when the value is whole); elsewhere the value is
// written into the text (whole numbers without a decimal point, others in
// their shortest exact form). Throws ScenarioError when a parameter the
// expressions use has no value. load_scenario has checked the syntax.
CELLSIM_EXPORT void resolve_expressions(Scenario& sc);

// The exports put the derived metrics beside the columns "run", "name",
// "replication", "seed" and one per campaign parameter: what a metric of
// this name would clash with ("is the name of ..."), or "" when nothing.
CELLSIM_EXPORT std::string metric_name_clash(const std::string& metric, const std::vector<CampaignParam>& params);

// The scenario as canonical "key = value" entries, in scenario order: the
// simulation settings, packet formats, named parameters, nodes with their
// modules and attributes (keyed by their --set paths), streams, links and
// derived metrics. Strings are quoted, so "8" and 8 differ.
CELLSIM_EXPORT std::vector<std::pair<std::string, std::string>> scenario_entries(const Scenario& sc);
// The entries as text, one "key = value" line each.
CELLSIM_EXPORT std::string scenario_text(const Scenario& sc);

// Whether any attribute value holds a ${...} expression.
CELLSIM_EXPORT bool has_expressions(const Scenario& sc);

}  // namespace cellsim

#endif
