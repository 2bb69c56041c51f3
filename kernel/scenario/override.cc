// --set PATH=VALUE and set_path: changing one value of a loaded scenario,
// typed as the scenario declares it.
//
// Paths:
//   simulation.duration | simulation.seed | simulation.libraries (a,b)
//   simulation.model_dirs (a,b) | simulation.neighbour_seeding
//   simulation.warmup (seconds or "auto") | simulation.series_interval
//   <node>.<module>.<attribute>   (split at the first two dots: attribute
//                                  names may hold dots and spaces)
//   <node>.<attribute>
//   link.<link>.<attribute>

#include <fmt/core.h>

#include "cellsim/nearest_names.h"
#include "cellsim/scenario.h"
#include "cellsim/settings.h"
#include "scenario/sections.h"
#include "scenario/value_text.h"

namespace cellsim {

using namespace scenario_detail;

namespace {

[[noreturn]] void fail_path(const std::string& path, const std::string& why) {
    throw ScenarioError(fmt::format("'{}': {}", path, why));
}

std::string quoted_list(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string out;
    for (const auto& n : names) out += fmt::format("{}'{}'", out.empty() ? "" : ", ", n);
    return out;
}

std::vector<std::string> attribute_names(const std::vector<Attribute>& attrs) {
    std::vector<std::string> out;
    for (const auto& a : attrs) out.push_back(a.name);
    return out;
}

// Strings get quotes so that an error message tells the text "5" from the number 5.
std::string describe(const Value& v) {
    if (std::holds_alternative<std::string>(v)) return fmt::format("\"{}\"", std::get<std::string>(v));
    return value_to_string(v);
}

// Sets a declared attribute; the value converts to the declared type.
void set_attribute(std::vector<Attribute>& attrs, const std::string& name, const std::string& owner,
                   const std::string& path, const Value& v) {
    // The first attribute of that name is the one changed. Its present value serves as the pattern
    // for the conversion, so the declared type survives any number of overrides, and a failed
    // conversion throws before anything is stored.
    for (Attribute& a : attrs) {
        if (a.name != name) continue;
        auto converted = convert_to(v, a.value);
        if (!converted)
            fail_path(path, fmt::format("expected {} (as declared at {}), got {} {}", value_type_name(a.value),
                                        a.pos.str(), value_type_name(v), describe(v)));
        a.value = *converted;
        return;
    }
    fail_path(path, fmt::format("{} has no attribute '{}' (attributes: {})", owner, name,
                                quoted_list(attribute_names(attrs))));
}

// A setting, judged by the table (cellsim/settings.h) as the file's reader
// judges it; a string is text, read as the setting's type.
void set_simulation(Scenario& sc, const std::string& key, const std::string& path, const Value& v,
                    const std::string& origin) {
    // The value is flagged as text whatever type it holds. Without an origin from the caller, one
    // is made up from the path and value, such as simulation.seed=7.
    SettingInput in;
    in.value = v;
    in.text = true;
    in.origin = origin.empty() ? fmt::format("{}={}", path, value_to_string(v)) : origin;
    // Line and column are 0 because the value was not read from a place in the file.
    in.pos = SourcePos{sc.path, 0, 0};
    try {
        set_setting(sc, key, in);
    } catch (const ScenarioError& e) {
        // Rethrown with the full path in front, since set_setting is given only the key after
        // "simulation.".
        fail_path(path, e.what());
    }
    // This has to follow set_setting, so that the search sees the new directories. Formats loaded
    // from files are removed first, or those of the old directories would stay in the list; the
    // other formats are kept.
    if (key == "model_dirs") {
        // The format files come from the model directories: find them again.
        std::erase_if(sc.formats, [](const PacketFormat& f) { return is_format_file(f); });
        load_packet_format_files(sc);
    }
}

std::vector<std::string> node_names(const Scenario& sc) {
    std::vector<std::string> out;
    for (const Node& n : sc.nodes) out.push_back(n.name);
    return out;
}

}  // namespace

namespace {

// Picks the target by the shape of the path: no dot means a named parameter, and otherwise the
// text before the first dot decides. "simulation" and "link" are tested before the node names, so
// they win over a node called the same.
void assign_path(Scenario& sc, const std::string& path, const Value& value, const std::string& origin) {
    auto dot = path.find('.');
    // An empty path is left to the general message below, as it has no name to search for.
    if (dot == std::string::npos && !path.empty()) {
        std::vector<std::string> names;
        for (NamedParam& p : sc.params) {
            names.push_back(p.name);
            if (p.name != path) continue;
            // The 0.0 is only a pattern that asks for a double, so the text "3" from --set can
            // become 3.0.
            auto d = convert_to(value, Value{0.0});
            if (!d)
                fail_path(path, fmt::format("a named parameter is a number, got {} {}", value_type_name(value),
                                            describe(value)));
            p.value = std::get<double>(*d);
            return;
        }
        std::string near = nearest_names(path, names);
        fail_path(path, fmt::format("no named parameter '{}' (parameters: {}{}); other paths are "
                                    "simulation.<setting>, <node>.<module>.<attribute>, <node>.<attribute> "
                                    "or link.<link>.<attribute>",
                                    path, quoted_names(names), near.empty() ? "" : "; did you mean " + near + "?"));
    }
    // Refuses an empty path and one with nothing before or after its first dot, such as ".x" or
    // "cell.", so head and rest both hold text from here on.
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size())
        fail_path(path,
                  "a path is simulation.<setting>, <node>.<module>.<attribute>, <node>.<attribute> "
                  "or link.<link>.<attribute>");
    std::string head = path.substr(0, dot);
    std::string rest = path.substr(dot + 1);

    if (head == "simulation") return set_simulation(sc, rest, path, value, origin);

    if (head == "link") {
        // Only the first dot after "link." separates: link.a.b.c is attribute "b.c" of link "a".
        // With no second dot the whole rest is taken as the link's name, and the missing attribute
        // is reported once that link is found.
        auto d2 = rest.find('.');
        std::string link = rest.substr(0, d2);
        std::vector<std::string> names;
        for (Link& l : sc.links) {
            names.push_back(l.name);
            if (l.name != link) continue;
            if (d2 == std::string::npos) fail_path(path, fmt::format("give an attribute: link.{}.<attribute>", link));
            return set_attribute(l.attributes, rest.substr(d2 + 1), fmt::format("link '{}'", link), path, value);
        }
        fail_path(path, fmt::format("no link named '{}' (links: {})", link, quoted_list(names)));
    }

    for (Node& n : sc.nodes) {
        if (n.name != head) continue;
        // <node>.<module>.<attribute> when the second part names a module,
        // else <node>.<attribute> (a node attribute name may hold dots).
        if (auto d2 = rest.find('.'); d2 != std::string::npos) {
            // For n1.m.a.b the module is "m" and the attribute "a.b". Once the module matches, the
            // search ends there: an attribute it lacks is an error, even if the node has one
            // called "m.a.b".
            std::string module = rest.substr(0, d2);
            for (Module& m : n.modules)
                if (m.name == module)
                    return set_attribute(m.attributes, rest.substr(d2 + 1),
                                         fmt::format("module '{}.{}'", n.name, m.name), path, value);
        }
        // Looked up here first so that a miss gets the fuller message below, which lists modules
        // as well. As the name is known to exist, the owner text passed on is not used.
        for (const Attribute& a : n.attributes)
            if (a.name == rest) return set_attribute(n.attributes, rest, "", path, value);
        std::vector<std::string> modules;
        for (const Module& m : n.modules) modules.push_back(m.name);
        fail_path(path, fmt::format("node '{}' has no module or attribute '{}' (modules: {}; node attributes: {})",
                                    n.name, rest.substr(0, rest.find('.')), quoted_list(modules),
                                    quoted_list(attribute_names(n.attributes))));
    }
    fail_path(path, fmt::format("no node named '{}' (nodes: {}; or 'simulation', 'link')", head,
                                quoted_list(node_names(sc))));
}

}  // namespace

// Changes the scenario in place. If the assignment throws, the formats are not touched.
void set_path(Scenario& sc, const std::string& path, const Value& value, const std::string& origin) {
    assign_path(sc, path, value, origin);
    add_shipped_formats(sc);  // an attribute may now name a shipped format
}

// Splits at the first '=', so the value may contain more of them: a.b.c=x=y sets a.b.c to "x=y".
// The value is passed on as a string, and the target's declared type decides how it is read.
void apply_override(Scenario& sc, const std::string& assignment) {
    auto eq = assignment.find('=');
    if (eq == std::string::npos) throw ScenarioError(fmt::format("--set '{}': expected PATH=VALUE", assignment));
    try {
        set_path(sc, assignment.substr(0, eq), Value{assignment.substr(eq + 1)}, "--set " + assignment);
    } catch (const ScenarioError& e) {
        // Adds the option's name to errors from set_path; the missing '=' error above is thrown
        // outside the try because it already has it.
        throw ScenarioError(fmt::format("--set {}", e.what()));
    }
}

}  // namespace cellsim
