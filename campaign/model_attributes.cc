#include "campaign/model_attributes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include <fmt/core.h>

#include "cellsim/install_layout.h"

namespace cellsim::campaign {

namespace {

enum class Kind { Int, Float, String };

using AttributeTypes = std::map<std::string_view, Kind>;

const AttributeTypes source_attributes{
    {"Call Interarrival Time", Kind::String},
    {"Call Duration", Kind::String},
    {"Packet Format", Kind::String},
    {"Start Time", Kind::Float},
    {"Stop Time", Kind::Float},
    {"number of cells", Kind::Int},
};
const AttributeTypes queue_attributes{{"Network Grid Size", Kind::Int}, {"Handover Time", Kind::String}};
const AttributeTypes dual_queue_attributes{{"Network Grid Size", Kind::Int},
                                           {"Handover Time", Kind::String},
                                           {"UMTS(0) ou TARQ (1)", Kind::Int},
                                           {"Alpha_OV_factor", Kind::Float}};

const std::map<std::string_view, const AttributeTypes*> models{
    {"TARQ_source", &source_attributes},
    {"TARQand_source", &source_attributes},
    {"TARQ_queue", &queue_attributes},
    {"UMTSandTARQ_queue", &dual_queue_attributes},
};

const char* kind_name(Kind k) { return k == Kind::Int ? "integer" : k == Kind::Float ? "float" : "string"; }

bool fits(Kind k, const Value& v) {
    switch (k) {
        case Kind::Int: return std::holds_alternative<int64_t>(v);
        case Kind::Float: return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v);
        default: return std::holds_alternative<std::string>(v);
    }
}

const Attribute* find_attribute(const Module& m, std::string_view name) {
    for (const Attribute& a : m.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

[[noreturn]] void refuse_value(const Node& n, const Module& m, const Attribute& a, const std::string& why) {
    throw ScenarioError(fmt::format("{}: module '{}.{}': {}", a.pos.str(), n.name, m.name, why));
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// A source whose packet format is not found sends unformatted calls, and
// the cell controller fails on the first one: refused here, once, with
// where the format was looked for and how the scenario reaches one.
void check_packet_format(const Scenario& sc, const Node& n, const Module& m, const Attribute& a) {
    const std::string& name = std::get<std::string>(a.value);
    if (name == "NONE") return;  // unformatted on purpose
    for (const PacketFormat& f : sc.formats)
        if (f.name == name) return;
    std::vector<std::string> dirs = sc.sim.model_dirs;
    if (const std::string shipped = shipped_scenario_dir(); std::find(dirs.begin(), dirs.end(), shipped) == dirs.end())
        dirs.push_back(shipped);
    const std::string file = name + ".pkformat.toml";
    refuse_value(
        n, m, a,
        fmt::format(
            "packet format \"{}\" (\"Packet Format\") is not found: the scenario has no "
            "[packet_formats.{}] and no {} is in its model directories or the shipped scenarios' (looked in: {}); keep "
            "{} beside the scenario{}, or name the directory that holds it in [simulation] model_dirs",
            name, name, file, joined(dirs), file, sc.dir.empty() ? "" : fmt::format(" (in {})", sc.dir)));
}

// The values the models would refuse at initialisation (with the same
// words), found here with their position before any run starts. The types
// are checked first.
void check_values(const Scenario& sc, const Node& n, const Module& m) {
    const bool source = m.process == "TARQ_source" || m.process == "TARQand_source";
    const bool queue = m.process == "TARQ_queue" || m.process == "UMTSandTARQ_queue";
    if (const Attribute* a = find_attribute(m, "Packet Format"); source && a) check_packet_format(sc, n, m, *a);
    if (const Attribute* a = find_attribute(m, "number of cells"); source && a) {
        const int64_t cells = std::get<int64_t>(a->value);
        if (cells < 1)
            refuse_value(n, m, *a,
                         fmt::format("\"number of cells\" is {}: the load per cell needs 1 or more cells", cells));
    }
    if (const Attribute* a = find_attribute(m, "Network Grid Size"); queue && a) {
        // The controller's grid side: outside 1..16 it is 3 (cellctl/queue_executives.cc).
        const int64_t given = std::get<int64_t>(a->value);
        const int64_t side = given < 1 || given > 16 ? 3 : given;
        if (m.subqueues < side * side)
            refuse_value(n, m, *a,
                         fmt::format("\"Network Grid Size\" is {}: its {} x {} cells need {} subqueues, one per cell, "
                                     "and the module has {}",
                                     given, side, side, side * side, m.subqueues));
    }
    if (const Attribute* a = find_attribute(m, "Alpha_OV_factor"); m.process == "UMTSandTARQ_queue" && a) {
        const double alpha = std::holds_alternative<double>(a->value)
                                 ? std::get<double>(a->value)
                                 : static_cast<double>(std::get<int64_t>(a->value));
        if (!std::isfinite(static_cast<float>(alpha)))
            refuse_value(n, m, *a,
                         fmt::format("\"Alpha_OV_factor\" is {}: the interference factor must be a finite number{}",
                                     alpha, std::isfinite(alpha) ? " (the model reads it in single precision)" : ""));
    }
}

}  // namespace

void check_model_attributes(const Scenario& sc) {
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules) {
            auto model = models.find(m.process);
            if (model == models.end()) continue;
            for (const Attribute& a : m.attributes) {
                auto t = model->second->find(a.name);
                if (t == model->second->end() || fits(t->second, a.value)) continue;
                std::string shown = std::holds_alternative<std::string>(a.value)
                                        ? fmt::format("\"{}\"", std::get<std::string>(a.value))
                                        : value_to_string(a.value);
                throw ScenarioError(fmt::format("{}: module '{}.{}': {} reads attribute '{}' as {}, got {} {}",
                                                a.pos.str(), n.name, m.name, m.process, a.name, kind_name(t->second),
                                                value_type_name(a.value), shown));
            }
            check_values(sc, n, m);
        }
}

std::vector<std::string> erlangs_warnings(const Scenario& sc) {
    std::vector<std::string> out;
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules) {
            if (m.process != "TARQ_source" && m.process != "TARQand_source") continue;
            for (const Attribute& a : m.attributes) {
                if (a.name != "Call Interarrival Time" && a.name != "Call Duration") continue;
                const std::string* text = std::get_if<std::string>(&a.value);
                if (!text) continue;
                size_t open = text->find('(');
                if (open == std::string::npos) continue;
                char* end = nullptr;
                double mean = std::strtod(text->c_str() + open + 1, &end);
                if (end == text->c_str() + open + 1 || !std::isfinite(mean) || mean == std::trunc(mean)) continue;
                out.push_back(
                    fmt::format("module '{}.{}': \"Erlangs\" is computed from whole means, and the mean {} of \"{}\" "
                                "(\"{}\") counts as {}{}; vary the load through \"Call Duration\" instead",
                                n.name, m.name, fmt::format("{}", mean), a.name, *text, std::trunc(mean),
                                std::trunc(mean) == 0 && a.name == "Call Interarrival Time" ? " (Erlangs = inf)" : ""));
            }
        }
    return out;
}

}  // namespace cellsim::campaign
