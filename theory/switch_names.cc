/*
 * Turns a switch attribute's integer text into the model's name for it, matching the attribute
 * first and parsing the value after.
 */
#include "theory/switch_names.h"

#include <cstdlib>

#include "dualmode/dual_network_types.h"

namespace cellsim::theory {

namespace {

constexpr const char* network_type_attribute = "UMTS(0) ou TARQ (1)";

// The tail must be the whole string or follow a '.', so "xUMTS(0) ou TARQ (1)" fails.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0 &&
           (s.size() == tail.size() || s[s.size() - tail.size() - 1] == '.');
}

}  // namespace

bool is_switch_attribute(const std::string& attribute) { return ends_with(attribute, network_type_attribute); }

std::string switch_value_name(const std::string& attribute, const std::string& value) {
    // An empty value would otherwise pass the end check below and read as 0.
    if (!is_switch_attribute(attribute) || value.empty()) return "";
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (!end || *end != '\0') return "";
    return dual_network_type(static_cast<int>(v)).name;
}

}  // namespace cellsim::theory
