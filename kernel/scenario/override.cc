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
#include <cmath>

#include <fmt/core.h>

#include "cellsim/nearest_names.h"
#include "cellsim/scenario.h"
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

std::string describe(const Value& v) {
    if (std::holds_alternative<std::string>(v)) return fmt::format("\"{}\"", std::get<std::string>(v));
    return value_to_string(v);
}

// Sets a declared attribute; the value converts to the declared type.
void set_attribute(std::vector<Attribute>& attrs, const std::string& name, const std::string& owner,
                   const std::string& path, const Value& v) {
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

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        auto b = item.find_first_not_of(' ');
        auto e = item.find_last_not_of(' ');
        out.push_back(b == std::string::npos ? "" : item.substr(b, e - b + 1));
        start = comma + 1;
    }
    return out;
}

void set_simulation(Scenario& sc, const std::string& key, const std::string& path, const Value& v) {
    auto typed = [&](const Value& declared) {
        auto c = convert_to(v, declared);
        if (!c)
            fail_path(path, fmt::format("expected {}, got {} {}", value_type_name(declared), value_type_name(v),
                                        describe(v)));
        return *c;
    };
    if (key == "duration") {
        double d = std::get<double>(typed(Value{0.0}));
        if (!(d > 0) || std::isinf(d))
            fail_path(path, fmt::format("duration must be a positive number, got {}", describe(v)));
        sc.sim.duration = d;
    } else if (key == "seed") {
        int64_t s = std::get<int64_t>(typed(Value{int64_t{0}}));
        if (s < 0) fail_path(path, fmt::format("seed must be 0 or more, got {}", s));
        sc.sim.seed = static_cast<uint64_t>(s);
    } else if (key == "neighbour_seeding") {
        std::string s = std::get<std::string>(typed(Value{std::string()}));
        if (s != "run" && s != "clock") fail_path(path, fmt::format("expected \"run\" or \"clock\", got \"{}\"", s));
        sc.sim.clock_seeding = s == "clock";
    } else if (key == "warmup") {
        // A number of seconds, or "auto" (a string where a number is declared).
        if (const auto* text = std::get_if<std::string>(&v); text != nullptr && *text == "auto") {
            sc.sim.warmup = 0;
            sc.sim.warmup_auto = true;
            return;
        }
        auto c = convert_to(v, Value{0.0});
        if (!c || !(std::get<double>(*c) >= 0) || std::isinf(std::get<double>(*c)))
            fail_path(path, fmt::format("expected simulated seconds (0 or more) or \"auto\", got {}", describe(v)));
        sc.sim.warmup = std::get<double>(*c);
        sc.sim.warmup_auto = false;
    } else if (key == "series_interval") {
        double d = std::get<double>(typed(Value{0.0}));
        if (!(d >= 0) || std::isinf(d))
            fail_path(path, fmt::format("expected simulated seconds (0: no series), got {}", describe(v)));
        sc.sim.series_interval = d;
    } else if (key == "libraries") {
        auto libs = split_list(std::get<std::string>(typed(Value{std::string()})));
        for (const auto& l : libs)
            if (l.empty()) fail_path(path, "expected a comma-separated list of library names, got an empty name");
        sc.sim.libraries = libs;
    } else if (key == "model_dirs") {
        std::string text = std::get<std::string>(typed(Value{std::string()}));
        std::vector<std::string> dirs;
        if (!text.empty()) dirs = split_list(text);
        try {
            sc.sim.model_dirs = resolve_model_dirs(dirs, sc.dir, SourcePos{sc.path, 0, 0});
        } catch (const ScenarioError& e) {
            fail_path(path, e.what());
        }
        // The format files come from the model directories: find them again.
        std::erase_if(sc.formats, [](const PacketFormat& f) { return is_format_file(f); });
        load_packet_format_files(sc);
    } else {
        fail_path(path, fmt::format("unknown simulation setting '{}' (settings: 'duration', 'seed', 'libraries', "
                                    "'model_dirs', 'neighbour_seeding', 'warmup', 'series_interval')",
                                    key));
    }
}

std::vector<std::string> node_names(const Scenario& sc) {
    std::vector<std::string> out;
    for (const Node& n : sc.nodes) out.push_back(n.name);
    return out;
}

}  // namespace

namespace {

void assign_path(Scenario& sc, const std::string& path, const Value& value) {
    auto dot = path.find('.');
    if (dot == std::string::npos && !path.empty()) {
        std::vector<std::string> names;
        for (NamedParam& p : sc.params) {
            names.push_back(p.name);
            if (p.name != path) continue;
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
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size())
        fail_path(path,
                  "a path is simulation.<setting>, <node>.<module>.<attribute>, <node>.<attribute> "
                  "or link.<link>.<attribute>");
    std::string head = path.substr(0, dot);
    std::string rest = path.substr(dot + 1);

    if (head == "simulation") return set_simulation(sc, rest, path, value);

    if (head == "link") {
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
            std::string module = rest.substr(0, d2);
            for (Module& m : n.modules)
                if (m.name == module)
                    return set_attribute(m.attributes, rest.substr(d2 + 1),
                                         fmt::format("module '{}.{}'", n.name, m.name), path, value);
        }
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

void set_path(Scenario& sc, const std::string& path, const Value& value) {
    assign_path(sc, path, value);
    add_shipped_formats(sc);  // an attribute may now name a shipped format
}

void apply_override(Scenario& sc, const std::string& assignment) {
    auto eq = assignment.find('=');
    if (eq == std::string::npos) throw ScenarioError(fmt::format("--set '{}': expected PATH=VALUE", assignment));
    try {
        set_path(sc, assignment.substr(0, eq), Value{assignment.substr(eq + 1)});
    } catch (const ScenarioError& e) {
        throw ScenarioError(fmt::format("--set {}", e.what()));
    }
}

}  // namespace cellsim
