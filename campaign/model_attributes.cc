/*
 * Looks up the process of each module in a table of known models and compares the module's
 * attributes first with the types that model reads, then with the values it can use; the first
 * misfit throws a ScenarioError carrying the attribute's position. The type pass has to come
 * first, because the value pass takes the variants apart with std::get. The two warning functions
 * don't rely on that order: they test the variants themselves, skip what they cannot judge and
 * return text instead of throwing. The scenario is only read.
 */
#include "campaign/model_attributes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <map>
#include <string_view>

#include <fmt/core.h>

#include "cellsim/install_layout.h"

namespace cellsim::campaign {

namespace {

enum class Kind { Int, Float, String };

using AttributeTypes = std::map<std::string_view, Kind>;

// A table need not name every attribute of its process: the type check skips a name it does not
// find here, so an entry is what makes an attribute checked.
const AttributeTypes source_attributes{
    {"Call Interarrival Time", Kind::String},
    {"Call Duration", Kind::String},
    {"Packet Format", Kind::String},
    {"Start Time", Kind::Float},
    {"Stop Time", Kind::Float},
    {"number of cells", Kind::Int},
};
const AttributeTypes queue_attributes{{"Network Grid Size", Kind::Int}, {"Handover Time", Kind::String}};
// Repeats the two entries of queue_attributes, so a change to a shared attribute has to be made in
// both tables.
const AttributeTypes dual_queue_attributes{{"Network Grid Size", Kind::Int},
                                           {"Handover Time", Kind::String},
                                           {"UMTS(0) ou TARQ (1)", Kind::Int},
                                           {"Alpha_OV_factor", Kind::Float}};

// A process without an entry here is skipped altogether, values included. A new model needs an
// entry here and, for the value checks, a place in is_source or is_queue.
const std::map<std::string_view, const AttributeTypes*> models{
    {"TARQ_source", &source_attributes},
    {"TARQand_source", &source_attributes},
    {"TARQ_queue", &queue_attributes},
    {"UMTSandTARQ_queue", &dual_queue_attributes},
};

constexpr int64_t max_grid_side = 16;  // the controllers' cell_users table holds 16 x 16 cells

// The value checks and warnings go by these two predicates and not by the tables, so the names
// here have to stay in step with the keys of `models`.
bool is_source(const Module& m) { return m.process == "TARQ_source" || m.process == "TARQand_source"; }
bool is_queue(const Module& m) { return m.process == "TARQ_queue" || m.process == "UMTSandTARQ_queue"; }

const char* kind_name(Kind k) { return k == Kind::Int ? "integer" : k == Kind::Float ? "float" : "string"; }

// A whole number passes for Float, so 5 is accepted where 5.0 is read, but a double does not pass
// for Int, not even 5.0. Code that reads a Float attribute must therefore handle both
// alternatives, as check_values does for "Alpha_OV_factor".
bool fits(Kind k, const Value& v) {
    switch (k) {
        case Kind::Int: return std::holds_alternative<int64_t>(v);
        case Kind::Float: return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v);
        default: return std::holds_alternative<std::string>(v);
    }
}

// The first attribute of that name counts if there are several. The pointer leads into the
// scenario's own vector, so it must not outlive it.
const Attribute* find_attribute(const Module& m, std::string_view name) {
    for (const Attribute& a : m.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

// `*node` is written only when the module is found: test the returned pointer before using the
// node.
const Module* find_module(const Scenario& sc, const Endpoint& e, const Node** node) {
    for (const Node& n : sc.nodes)
        if (n.name == e.node)
            for (const Module& m : n.modules)
                if (m.name == e.module) {
                    *node = &n;
                    return &m;
                }
    return nullptr;
}

[[noreturn]] void refuse_value(const Node& n, const Module& m, const Attribute& a, const std::string& why) {
    throw ScenarioError(fmt::format("{}: module '{}.{}': {}", a.pos.str(), n.name, m.name, why));
}

// The separator depends on `out` being empty, so "a" and "b" give "a, b" and an empty list gives
// an empty text.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// A source whose packet format is not found sends unformatted calls, and
// the cell controller fails on the first one: refused here, once, with
// where the format was looked for and how the scenario reaches one.
void check_packet_format(const Scenario& sc, const Node& n, const Module& m, const Attribute& a) {
    // std::get throws std::bad_variant_access on another type; the type pass has already made sure
    // of a string.
    const std::string& name = std::get<std::string>(a.value);
    if (name == "NONE") return;  // unformatted on purpose
    for (const PacketFormat& f : sc.formats)
        if (f.name == name) return;
    // From here on the format is known to be missing and the rest only builds the message. The
    // list is copied because the shipped directory is added to it, unless it is already there, so
    // that it is not shown twice.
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
    const bool source = is_source(m);
    const bool queue = is_queue(m);
    // The lookup runs for either kind of module and the condition then drops the wrong one, so a
    // queue that happens to carry a "Packet Format" is not refused for it.
    if (const Attribute* a = find_attribute(m, "Packet Format"); source && a) check_packet_format(sc, n, m, *a);
    if (const Attribute* a = find_attribute(m, "number of cells"); source && a) {
        const int64_t cells = std::get<int64_t>(a->value);
        if (cells < 1)
            refuse_value(n, m, *a,
                         fmt::format("\"number of cells\" is {}: the load per cell needs 1 or more cells", cells));
    }
    if (const Attribute* a = find_attribute(m, "Network Grid Size"); queue && a) {
        // Outside 1..16 the controller runs a 3 x 3 grid (cellctl/queue_executives.cc), which
        // the scenario does not say: a scenario error here, the model's rule for runs built in code.
        const int64_t side = std::get<int64_t>(a->value);
        // Has to come before the subqueue test: with the side held to 16, side * side is at most
        // 256 and cannot overflow.
        if (side < 1 || side > max_grid_side)
            refuse_value(n, m, *a,
                         fmt::format("\"Network Grid Size\" is {}: {} takes a grid side of 1 to {} (another value "
                                     "would run a 3 x 3 grid)",
                                     side, m.process, max_grid_side));
        // A side of 4 needs 16 subqueues: 9 are refused, 20 pass, as a surplus is allowed.
        if (m.subqueues < side * side)
            refuse_value(n, m, *a,
                         fmt::format("\"Network Grid Size\" is {}: its {} x {} cells need {} subqueues, one per cell, "
                                     "and the module has {}",
                                     side, side, side, side * side, m.subqueues));
    }
    if (const Attribute* a = find_attribute(m, "Alpha_OV_factor"); m.process == "UMTSandTARQ_queue" && a) {
        const double alpha = std::holds_alternative<double>(a->value)
                                 ? std::get<double>(a->value)
                                 : static_cast<double>(std::get<int64_t>(a->value));
        // Tested after narrowing to float: 1e39 is finite as a double but beyond the largest
        // float, about 3.4e38, so it turns infinite and is refused with the remark on single
        // precision. A value already infinite or NaN as a double is refused without the remark.
        if (!std::isfinite(static_cast<float>(alpha)))
            refuse_value(n, m, *a,
                         fmt::format("\"Alpha_OV_factor\" is {}: the interference factor must be a finite number{}",
                                     alpha, std::isfinite(alpha) ? " (the model reads it in single precision)" : ""));
    }
}

}  // namespace

// Finishes the types of all attributes of a module before its values, so the std::get calls in
// check_values meet the type they expect. Stops at the first misfit, so a scenario with several
// shows them one at a time.
void check_model_attributes(const Scenario& sc) {
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules) {
            auto model = models.find(m.process);
            if (model == models.end()) continue;
            for (const Attribute& a : m.attributes) {
                auto t = model->second->find(a.name);
                if (t == model->second->end() || fits(t->second, a.value)) continue;
                // Strings are shown in quotes, so that the text "5" can be told from the number 5
                // in the message.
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

// Reads the number after the parenthesis twice, as a double and as a decimal integer, and warns
// where the two differ: "(250)" gives 250 both times and is silent, "(2.5)" gives 2.5 and 2 and is
// reported.
std::vector<std::string> erlangs_warnings(const Scenario& sc) {
    std::vector<std::string> out;
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules) {
            if (!is_source(m)) continue;
            for (const Attribute& a : m.attributes) {
                if (a.name != "Call Interarrival Time" && a.name != "Call Duration") continue;
                // A value that is not a string is a type error for check_model_attributes to
                // report, not a warning.
                const std::string* text = std::get_if<std::string>(&a.value);
                if (!text) continue;
                size_t open = text->find('(');
                if (open == std::string::npos) continue;
                // The model reads the decimal digits after "(" (so "1e3" is
                // 1, "0x3e8" is 0, "12.5" is 12); the distribution reads the
                // whole number.
                const char* arg = text->c_str() + open + 1;
                char* end = nullptr;
                const double mean = std::strtod(arg, &end);
                // `end == arg` means no number follows the parenthesis. strtod also accepts "inf"
                // and "nan", which leave no mean to compare.
                if (end == arg || !std::isfinite(mean)) continue;
                const long long read = std::strtoll(arg, nullptr, 10);
                // strtoll stops at the limits of long long on overflow, which lie outside this
                // range too, so a very long number also ends up as not fitting. 3000000000 is read
                // alike both ways but is above 2147483647, and is still reported.
                const bool fits = read >= std::numeric_limits<int32_t>::min() &&
                                  read <= std::numeric_limits<int32_t>::max();
                if (fits && static_cast<double>(read) == mean) continue;
                const std::string counts = fits ? fmt::format("{}", read)
                                                : std::string("a number beyond its 32-bit integer");
                out.push_back(
                    fmt::format("module '{}.{}': \"Erlangs\" is computed from whole means, and the mean {} of \"{}\" "
                                "(\"{}\") counts as {}{}; vary the load through \"Call Duration\" instead",
                                n.name, m.name, fmt::format("{}", mean), a.name, *text, counts,
                                fits && read == 0 && a.name == "Call Interarrival Time" ? " (Erlangs = inf)" : ""));
            }
        }
    return out;
}

// Goes by the streams, since only they tie a source to a grid, and compares "number of cells" with
// the squared side: 9 cells sent to a grid of side 4 are reported, as it has 16.
std::vector<std::string> grid_cells_warnings(const Scenario& sc) {
    std::vector<std::string> out;
    for (const Stream& st : sc.streams) {
        const Node* from_node = nullptr;
        const Node* to_node = nullptr;
        const Module* source = find_module(sc, st.from, &from_node);
        const Module* queue = find_module(sc, st.to, &to_node);
        // The pointers are tested first because the predicates dereference them. Past this line
        // both node pointers are set as well.
        if (!source || !queue || !is_source(*source) || !is_queue(*queue)) continue;
        const Attribute* cells = find_attribute(*source, "number of cells");
        const Attribute* grid = find_attribute(*queue, "Network Grid Size");
        if (!cells || !grid || !std::holds_alternative<int64_t>(cells->value) ||
            !std::holds_alternative<int64_t>(grid->value))
            continue;
        const int64_t n = std::get<int64_t>(cells->value);
        const int64_t side = std::get<int64_t>(grid->value);
        // Outside 1 to 16 the squared side is not the number of cells that would run, so the
        // comparison would mean nothing; check_model_attributes refuses such a side.
        if (side < 1 || side > max_grid_side || n == side * side) continue;
        std::string warning = fmt::format(
            "{}: module '{}.{}': \"number of cells\" is {}, and the grid its calls go to (module '{}.{}', "
            "\"Network Grid Size\" {} at {}) has {} cells: its \"Erlangs\" is the load per {} cells, not per cell "
            "of the grid; give \"number of cells\" = {} (a sweep over grid sizes sets both from one named "
            "parameter)",
            cells->pos.str(), from_node->name, source->name, n, to_node->name, queue->name, side, grid->pos.str(),
            side * side, n, side * side);
        // Two streams between the same two modules give the same text, which is kept once.
        if (std::find(out.begin(), out.end(), warning) == out.end()) out.push_back(std::move(warning));
    }
    return out;
}

}  // namespace cellsim::campaign
