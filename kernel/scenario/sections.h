// The readers of a scenario file's sections, shared by the loader and the
// overrides. Internal to kernel/scenario.
#ifndef CELLSIM_SCENARIO_SECTIONS_H
#define CELLSIM_SCENARIO_SECTIONS_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "scenario/toml_reader.h"

namespace cellsim::scenario_detail {

// A scalar attribute table (values keep their TOML type), in file order.
std::vector<Attribute> read_attributes(const toml::table& t, const std::string& file, const std::string& context);

// `fields = { name = "int" | "double" }` of a packet format.
PacketFormat read_packet_format(const TableReader& r, const std::string& name);

// Adds the formats of every <name>.pkformat.toml in sc.sim.model_dirs
// whose name is not defined yet: the scenario's own [packet_formats]
// shadow files, and earlier directories shadow later ones.
void load_packet_format_files(Scenario& sc);

// Adds each format a module attribute names (a plain name) that the
// scenario has not defined, from the shipped scenarios' directory
// (shipped_scenario_dir) when it holds <name>.pkformat.toml: a shipped
// scenario copied away from its files still runs, and the scenario as run
// lists no format it does not use.
void add_shipped_formats(Scenario& sc);

// Whether a format was read from a .pkformat.toml file (not the scenario).
bool is_format_file(const PacketFormat& f);

// Resolves model directories relative to `base` (the scenario's directory,
// always first) and checks that they exist.
std::vector<std::string> resolve_model_dirs(const std::vector<std::string>& dirs, const std::string& base,
                                            const SourcePos& pos);

// "node.module[index]" (the index may be left out: 0).
Endpoint parse_endpoint(const std::string& text, const SourcePos& pos, const std::string& context);

// [campaign] and [metrics].
Campaign read_campaign(const TableReader& r);
std::vector<DerivedMetric> read_metrics(const TableReader& r);

// Checks the syntax and names of every ${...} expression of the
// attribute values (values: later, resolve_expressions).
void check_expressions(Scenario& sc);

// Names usable in --set paths: non-empty, without '.', '[' or ']'.
void check_name(const TableReader& r, std::string_view key, const std::string& name);

}  // namespace cellsim::scenario_detail

#endif
