// Attribute tables and the names that --set paths are made of.
#include <fmt/core.h>

#include "scenario/sections.h"

namespace cellsim::scenario_detail {

std::vector<Attribute> read_attributes(const toml::table& t, const std::string& file, const std::string& context) {
    std::vector<Attribute> out;
    for (auto& [k, v] : in_file_order(t)) {
        SourcePos pos = pos_at(file, k->source().begin);
        if (k->str().empty()) fail(pos, fmt::format("{}: an attribute name must not be empty", context));
        auto value = to_value(*v);
        if (!value)
            fail(pos, fmt::format("{}: attribute '{}' must be an integer, float, string or boolean, {}", context,
                                  k->str(), describe_found(*v)));
        // The position stays with the attribute, so that a later override of the wrong type can
        // say where the attribute was declared.
        out.push_back(Attribute{std::string(k->str()), *value, pos});
    }
    return out;
}

void check_name(const TableReader& r, std::string_view key, const std::string& name) {
    if (name.empty()) r.fail_at(key, fmt::format("'{}' must not be empty", key));
    // These characters separate the parts of override paths and endpoints. A node called "a.b"
    // would be split at its dot and never found.
    if (name.find_first_of(".[]") != std::string::npos)
        r.fail_at(key, fmt::format("name '{}' must not contain '.', '[' or ']'", name));
}

// Splits "gnb.mac[2]" into node "gnb", module "mac" and index 2. Without brackets e.index keeps
// its default. The code after each check relies on bad and fail not returning.
Endpoint parse_endpoint(const std::string& text, const SourcePos& pos, const std::string& context) {
    auto bad = [&](const std::string& why) {
        fail(pos, fmt::format("{}: '{}' must be \"node.module[index]\": {}", context, text, why));
    };
    Endpoint e;
    e.pos = pos;
    std::string name = text;
    if (auto open = text.find('['); open != std::string::npos) {
        if (text.back() != ']') bad("missing ']' at the end");
        // Drops both brackets: in "a.b[12]" open is 3 and the size is 7, so 2 characters are taken
        // from position 4. The check for the last ']' above keeps the length from going below
        // zero.
        std::string index = text.substr(open + 1, text.size() - open - 2);
        name = text.substr(0, open);
        if (!index.empty() && index[0] == '-')
            fail(pos, fmt::format("{}: stream index must be 0 or more, got {}", context, index));
        // At most 9 digits, so the largest index is 999999999, which fits an int, and std::stoi
        // cannot overflow.
        if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos || index.size() > 9)
            bad(fmt::format("index '{}' is not a number", index));
        e.index = std::stoi(index);
    }
    auto dot = name.find('.');
    if (dot == std::string::npos) bad("no '.' between node and module");
    e.node = name.substr(0, dot);
    e.module = name.substr(dot + 1);
    // The split is at the first dot, so "a.b.c" gives module "b.c" and is refused here, as is a
    // stray ']' in the module name.
    if (e.node.empty() || e.module.empty() || e.module.find_first_of(".]") != std::string::npos)
        bad("node and module names must be non-empty and without '.'");
    return e;
}

}  // namespace cellsim::scenario_detail
