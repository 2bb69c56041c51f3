// The scenario as one canonical text: every value a run depends on, one
// "key = value" line each, in scenario order. Runs record it (after --set
// and the campaign's values) with its hash; campaigns compare it to find
// what changed between the runs they hold and the scenario as it is now.
#include <fmt/core.h>

#include "cellsim/scenario.h"
#include "cellsim/settings.h"

namespace cellsim {

namespace {

// Strings quoted (so "8" and 8 differ), other values as a user writes them.
std::string typed(const Value& v) {
    if (auto s = std::get_if<std::string>(&v)) {
        std::string out = "\"";
        for (char c : *s) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    }
    return value_to_string(v);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> scenario_entries(const Scenario& sc) {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](std::string key, std::string value) { out.emplace_back(std::move(key), std::move(value)); };
    // The [simulation] settings that enter the run's identity, as their table writes them.
    for (auto& [key, value] : settings_entries(sc)) add(std::move(key), std::move(value));
    for (const CounterDecl& c : sc.counters)
        add("counter " + c.module + "." + c.name, c.type == FieldType::Int ? "int" : "double");
    for (const PacketFormat& f : sc.formats) {
        std::vector<std::string> fields;
        for (const FieldDecl& d : f.fields) fields.push_back(d.name + (d.type == FieldType::Int ? ":int" : ":double"));
        add("packet_format " + f.name, joined(fields));
    }
    for (const NamedParam& p : sc.params)
        add(p.name, p.value ? value_to_string(Value{*p.value}) : std::string("(no value)"));
    for (const Node& n : sc.nodes) {
        add("node " + n.name, "");
        for (const Attribute& a : n.attributes) add(n.name + "." + a.name, typed(a.value));
        for (const Module& m : n.modules) {
            std::string path = n.name + "." + m.name;
            std::string what = "process " + m.process;
            if (m.kind == ModuleKind::Queue) what += fmt::format(", subqueues {}", m.subqueues);
            if (m.subqueue_capacity >= 0) what += fmt::format(", capacity {}", m.subqueue_capacity);
            add("module " + path, what);
            for (const Attribute& a : m.attributes) add(path + "." + a.name, typed(a.value));
        }
    }
    for (const Stream& s : sc.streams)
        add(fmt::format("stream {}.{}[{}]", s.from.node, s.from.module, s.from.index),
            fmt::format("{}.{}[{}]", s.to.node, s.to.module, s.to.index));
    for (const Link& l : sc.links) {
        add("link " + l.name,
            fmt::format("{} -> {}{}", l.from_node, l.to_node, l.delay_stage.empty() ? "" : ", stage " + l.delay_stage));
        for (const Attribute& a : l.attributes) add("link." + l.name + "." + a.name, typed(a.value));
    }
    for (const DerivedMetric& m : sc.metrics) add("metric " + typed(Value{m.name}), typed(Value{m.expression}));
    return out;
}

std::string scenario_text(const Scenario& sc) {
    std::string out;
    for (const auto& [key, value] : scenario_entries(sc))
        out += value.empty() ? key + "\n" : key + " = " + value + "\n";
    return out;
}

}  // namespace cellsim
