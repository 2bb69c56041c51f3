// load_scenario: a TOML scenario file into a checked Scenario.
//
// Every key is declared here with what it must hold; anything else in the
// file is an error, so a typo never passes silently. Errors name the file,
// line and column (the path as the user gave it).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/core.h>

#include "cellsim/scenario.h"
#include "cellsim/settings.h"
#include "scenario/sections.h"
#include "scenario/stream_checks.h"
#include "scenario/toml_reader.h"

namespace cellsim {

using namespace scenario_detail;
namespace fs = std::filesystem;

namespace {

// Every key of the table (cellsim/settings.h), judged by its row. The
// checks between settings wait until every source is applied
// (check_settings).
void read_settings(const TableReader& r, Scenario& sc) {
    const toml::table& t = r.table();
    // Unknown keys are looked for before anything is applied, so the error points at the stray key
    // and lists the settings that exist.
    for (auto& [k, v] : r.in_file_order())
        if (!find_setting(k->str())) {
            std::string list;
            for (const SettingDecl& d : simulation_settings())
                list += fmt::format("{}'{}'", list.empty() ? "" : ", ", d.key);
            fail(pos_at(r.file(), k->source().begin),
                 fmt::format("{}: unknown key '{}' (expected one of {})", r.context(), k->str(), list));
        }
    sc.sim.pos = r.pos();
    // Starts the list with the scenario's own directory, which therefore stands when the file
    // names no model directories. sc.dir must be set by now.
    sc.sim.model_dirs = resolve_model_dirs({}, sc.dir, r.pos());
    // Goes through the declared settings, not the file's keys, so settings are applied in the same
    // order however the file arranges them.
    for (const SettingDecl& d : simulation_settings()) {
        const toml::node* n = t.get(d.key);
        if (!n) {
            // An absent optional setting leaves sc as it is; no default is written here.
            if (d.default_text == "required") r.fail_missing(d.key, d.expected);
            continue;
        }
        SettingInput in;
        in.pos = r.key_pos(d.key);
        in.origin = in.pos.str();
        // An array is read as a string list only for a setting declared as a list; the type is the
        // declaration's text, hence the prefix test.
        if (n->is_array() && d.type.starts_with("list")) in.value = *r.opt_string_list(d.key);
        else if (auto value = to_value(*n)) in.value = *value;
        else r.fail_value(d.key, d.expected);
        try {
            set_setting(sc, d.key, in);
        } catch (const ScenarioError& e) {
            // Errors with a place of their own (a model directory) keep it.
            const std::string what = e.what();
            // A message that opens with a quote is taken to lack a position and gets that of the
            // key; one that already names its place is passed on unchanged.
            if (what.starts_with("'")) r.fail_at(d.key, what);
            throw;
        }
    }
}

// The presence of 'subqueues' alone makes the module a queue, so it is read before 'capacity',
// whose check relies on kind.
Module read_module(const TableReader& r, const std::string& node_name) {
    Module m;
    m.pos = r.pos();
    m.name = r.string("name");
    check_name(r, "name", m.name);
    // The same table again, with a context that now holds the module's name; until the name is
    // read, errors can only say 'module' under its node.
    TableReader named(r.table(), r.file(), fmt::format("module '{}.{}'", node_name, m.name));
    named.allow_only({"name", "process", "subqueues", "capacity", "attributes"});
    m.process = named.string("process");
    if (auto n = named.opt_int("subqueues", "a positive integer", 1)) {
        // The bound also keeps the cast to int below from overflowing.
        if (*n > 1'000'000) named.fail_value("subqueues", "a positive integer of at most 1000000");
        m.kind = ModuleKind::Queue;
        m.subqueues = static_cast<int>(*n);
    }
    if (auto c = named.opt_int("capacity", "a positive integer (packets per subqueue)", 1)) {
        if (m.kind != ModuleKind::Queue)
            named.fail_at("capacity", "'capacity' applies to queue modules only: give 'subqueues' too");
        m.subqueue_capacity = *c;
    }
    if (auto a = named.opt_table("attributes")) m.attributes = read_attributes(*a, r.file(), named.context());
    return m;
}

Node read_node(const TableReader& r) {
    Node n;
    n.pos = r.pos();
    n.name = r.string("name");
    check_name(r, "name", n.name);
    // With a node called link, a --set path beginning with "link." could mean the node or a link.
    if (n.name == "simulation" || n.name == "link")
        r.fail_at("name", fmt::format("'{}' is reserved (it starts --set paths); choose another node name", n.name));
    TableReader named(r.table(), r.file(), fmt::format("node '{}'", n.name));
    named.allow_only({"name", "attributes", "module"});
    if (auto a = named.opt_table("attributes")) n.attributes = read_attributes(*a, r.file(), named.context());
    if (auto mods = named.opt_array("module")) {
        // Names need to be unique within one node only: net.source and host.source can both exist.
        std::set<std::string> seen;
        for (const toml::node& e : *mods) {
            if (!e.is_table())
                fail(pos_at(r.file(), e.source().begin),
                     fmt::format("{}: every 'module' must be a table ([[node.module]]), {}", named.context(),
                                 describe_found(e)));
            TableReader mr(*e.as_table(), r.file(), named.context() + ": module");
            Module m = read_module(mr, n.name);
            if (!seen.insert(m.name).second) mr.fail_at("name", fmt::format("duplicate module name '{}'", m.name));
            n.modules.push_back(std::move(m));
        }
    }
    return n;
}

bool has_node(const Scenario& sc, const std::string& name) {
    for (const Node& n : sc.nodes)
        if (n.name == name) return true;
    return false;
}

// The pointer leads into sc.nodes and holds only while those vectors are unchanged. Only the node
// and module names of e count.
const Module* find_module(const Scenario& sc, const Endpoint& e) {
    for (const Node& n : sc.nodes)
        if (n.name == e.node)
            for (const Module& m : n.modules)
                if (m.name == e.module) return &m;
    return nullptr;
}

Stream read_stream(const TableReader& r) {
    r.allow_only({"from", "to"});
    Stream s;
    s.pos = r.pos();
    s.from = parse_endpoint(r.string("from"), r.key_pos("from"), "stream 'from'");
    s.to = parse_endpoint(r.string("to"), r.key_pos("to"), "stream 'to'");
    return s;
}

// Looks both ends up in sc.nodes, so links can be read only after every node is in.
Link read_link(const TableReader& r, const Scenario& sc) {
    Link l;
    l.pos = r.pos();
    l.name = r.string("name");
    check_name(r, "name", l.name);
    TableReader named(r.table(), r.file(), fmt::format("link '{}'", l.name));
    named.allow_only({"name", "from", "to", "stage", "attributes"});
    l.from_node = named.string("from");
    l.to_node = named.string("to");
    for (const char* key : {"from", "to"}) {
        const std::string& node = std::string_view(key) == "from" ? l.from_node : l.to_node;
        if (!has_node(sc, node)) named.fail_at(key, fmt::format("'{}' names no node: '{}'", key, node));
    }
    l.delay_stage = named.opt_string("stage").value_or("");
    if (auto a = named.opt_table("attributes")) l.attributes = read_attributes(*a, r.file(), named.context());
    return l;
}

// The elements of an array of tables ([[node]], [[stream]], [[link]]).
std::vector<TableReader> tables_of(const TableReader& top, std::string_view key, const std::string& context) {
    std::vector<TableReader> out;
    const toml::array* a = top.opt_array(key);
    // An absent section is no error here; load_scenario rejects a scenario without nodes itself.
    if (!a) return out;
    for (const toml::node& e : *a) {
        if (!e.is_table())
            fail(pos_at(top.file(), e.source().begin),
                 fmt::format("every '{}' must be a table ([[{}]]), {}", key, key, describe_found(e)));
        out.emplace_back(*e.as_table(), top.file(), context);
    }
    return out;
}

// [counters]: "node.module" = ["name", "name:double", ...].
std::vector<CounterDecl> read_counters(const TableReader& r, const Scenario& sc) {
    std::vector<CounterDecl> out;
    for (auto& [k, v] : r.in_file_order()) {
        std::string module(k->str());
        const SourcePos pos = pos_at(r.file(), k->source().begin);
        // Splits at the first dot: net.source gives node net and module source, and a.b.c would
        // look for module b.c in node a.
        const size_t dot = module.find('.');
        const Endpoint e{module.substr(0, dot), dot == std::string::npos ? "" : module.substr(dot + 1), 0, pos};
        if (dot == std::string::npos || !find_module(sc, e))
            fail(pos, fmt::format("[counters]: '{}' is not a module of the scenario (write \"node.module\")", module));
        const toml::array* names = v->as_array();
        if (!names || names->empty())
            r.fail_value(module, "a non-empty array of state variable names (\"name\" or \"name:double\")");
        for (const toml::node& n : *names) {
            const SourcePos at = pos_at(r.file(), n.source().begin);
            auto text = n.value<std::string>();
            if (!text || text->empty())
                fail(at, fmt::format("[counters]: '{}': every entry must be a state variable name, {}", module,
                                     describe_found(n)));
            CounterDecl c{module, *text, FieldType::Int, at};
            // The last colon splits off the type: rate:double gives name rate and Double, a:b:int
            // gives name a:b and leaves Int.
            if (const size_t colon = text->rfind(':'); colon != std::string::npos) {
                const std::string type = text->substr(colon + 1);
                c.name = text->substr(0, colon);
                if (type == "double") c.type = FieldType::Double;
                else if (type != "int" || c.name.empty())
                    fail(at, fmt::format("[counters]: '{}': \"{}\": the type after ':' must be int or double", module,
                                         *text));
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(fmt::format("{}: cannot read scenario file: {}", path, std::strerror(errno)));
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

const std::vector<std::string>& default_counter_names() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names{"newcall_total", "newcall_drop", "handover_total", "handover_drop"};
    return names;
}

// Each section is read after those it depends on: settings give the model directories for format
// files, nodes come before streams and links, and the campaign before expressions and metrics. The
// first error leaves by an exception, so a caller never gets a half-filled Scenario.
Scenario load_scenario(const std::string& path) {
    // On Linux a directory can be opened like a file, so read_file would not report it.
    if (fs::is_directory(path)) throw ScenarioError(fmt::format("{}: is a directory, not a scenario file", path));
    std::string text = read_file(path);
    toml::table doc;
    try {
        doc = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        fail(pos_at(path, e.source().begin), std::string(e.description()));
    }

    Scenario sc;
    // Kept absolute so that model directories resolved against sc.dir do not depend on the current
    // directory; errors go on using path as given.
    sc.path = fs::absolute(path).lexically_normal().string();
    sc.dir = fs::path(sc.path).parent_path().string();

    TableReader top(doc, path, "scenario");
    top.allow_only({"simulation", "packet_formats", "node", "stream", "link", "campaign", "metrics", "counters"});

    const toml::table* sim = top.opt_table("simulation");
    // A missing table has no place of its own, so the error points at the start of the file.
    if (!sim) fail(SourcePos{path, 1, 1}, "missing [simulation] table (libraries, duration, seed, ...)");
    read_settings(TableReader(*sim, path, "[simulation]"), sc);

    if (const toml::table* formats = top.opt_table("packet_formats")) {
        TableReader fr(*formats, path, "[packet_formats]");
        for (auto& [k, v] : fr.in_file_order()) {
            if (!v->is_table()) fr.fail_value(k->str(), "a table with 'fields'");
            check_name(fr, k->str(), std::string(k->str()));
            TableReader one(*v->as_table(), path, fmt::format("packet format '{}'", k->str()));
            sc.formats.push_back(read_packet_format(one, std::string(k->str())));
        }
    }
    // After [packet_formats], so that an inline format hides a file of the same name, and after
    // the settings, which fill model_dirs.
    load_packet_format_files(sc);

    std::set<std::string> node_names;
    for (const TableReader& r : tables_of(top, "node", "node")) {
        Node n = read_node(r);
        if (!node_names.insert(n.name).second) r.fail_at("name", fmt::format("duplicate node name '{}'", n.name));
        sc.nodes.push_back(std::move(n));
    }
    if (sc.nodes.empty()) fail(SourcePos{path, 1, 1}, "the scenario has no [[node]]");

    StreamChecks stream_checks(sc);
    for (const TableReader& r : tables_of(top, "stream", "stream")) {
        Stream s = read_stream(r);
        stream_checks.check(s);
        sc.streams.push_back(std::move(s));
    }

    std::set<std::string> link_names;
    for (const TableReader& r : tables_of(top, "link", "link")) {
        Link l = read_link(r, sc);
        if (!link_names.insert(l.name).second) r.fail_at("name", fmt::format("duplicate link name '{}'", l.name));
        sc.links.push_back(std::move(l));
    }

    if (const toml::table* c = top.opt_table("campaign")) {
        Campaign campaign = read_campaign(TableReader(*c, path, "[campaign]"));
        // A key without a dot is a named number for ${...} expressions.
        for (const CampaignParam& p : campaign.params) {
            // A path with a dot, such as net.source.Rate, sets something in the scenario; a bare
            // load names a parameter.
            if (p.path.find('.') != std::string::npos) continue;
            for (const Value& v : p.values)
                if (!std::holds_alternative<int64_t>(v) && !std::holds_alternative<double>(v))
                    fail(p.pos, fmt::format("[campaign.vary]: '{}' is a named parameter (no dot in its name): its "
                                            "values must be numbers, got {} {}",
                                            p.path, value_type_name(v), value_to_string(v)));
            // The value stays unset: resolve_expressions fails on an expression that uses the
            // parameter until something gives it one.
            sc.params.push_back(NamedParam{p.path, std::nullopt, p.pos});
        }
        // Check every varied path and value now, where the file can be named.
        for (const CampaignParam& p : campaign.params) {
            for (const Value& v : p.values) {
                // A fresh copy for each value keeps sc as the file states it and tries each value
                // alone: two parameters with three values each make six copies, not nine
                // combinations. The named parameters are already in sc.params, so the copies have
                // them too.
                Scenario copy = sc;
                try {
                    set_path(copy, p.path, v);
                } catch (const ScenarioError& e) {
                    fail(p.pos, fmt::format("[campaign.vary]: {}", e.what()));
                }
            }
        }
        sc.campaign = std::move(campaign);
    }
    // Now the modules are read, so their string attributes can name shipped formats.
    add_shipped_formats(sc);
    // Has to follow the campaign: its keys without a dot are the names that ${...} may use, and
    // before them each such name would be reported as unknown.
    check_expressions(sc);
    if (const toml::table* m = top.opt_table("metrics")) {
        sc.metrics = read_metrics(TableReader(*m, path, "[metrics]"));
        // The names are compared with the campaign's parameters too, so sc.campaign must be set by
        // now; without a campaign the list is empty.
        for (const DerivedMetric& d : sc.metrics)
            if (const std::string clash = metric_name_clash(
                    d.name, sc.campaign ? sc.campaign->params : std::vector<CampaignParam>{});
                !clash.empty())
                fail(d.pos, fmt::format("[metrics]: '{}' {}: the exports would have two columns of that name; choose "
                                        "another name",
                                        d.name, clash));
    }
    if (const toml::table* c = top.opt_table("counters")) {
        sc.counters = read_counters(TableReader(*c, path, "[counters]"), sc);
        // Tells an empty [counters] table, which leaves the list empty too, from an absent one.
        sc.counters_declared = true;
    }
    return sc;
}

}  // namespace cellsim
