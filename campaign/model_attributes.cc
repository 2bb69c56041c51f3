#include "campaign/model_attributes.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include <fmt/core.h>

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

}  // namespace

void check_model_attribute_types(const Scenario& sc) {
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
