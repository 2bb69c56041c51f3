/*
 * Renders strings and doubles as JSON text, leaving the caller to choose how values JSON cannot
 * express are spelled.
 */
#include "analysis/json_text.h"

#include <cmath>

#include <fmt/format.h>

namespace cellsim::analysis {

std::string json_string(const std::string& s) {
    std::string out = "\"";
    // The bytes are taken as unsigned because, where char is signed, UTF-8 bytes from 0x80 up
    // would be negative, pass the c < 0x20 test and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace cellsim::analysis

namespace cellsim::analysis {

std::string json_number(double v, NonFinite spelling, int digits) {
    // With digits 9, one third prints as 0.333333333; with 0, fmt picks the shortest round-trip
    // text.
    if (std::isfinite(v)) return digits > 0 ? fmt::format("{:.{}g}", v, digits) : fmt::format("{}", v);
    switch (spelling) {
        case NonFinite::strings: return std::isnan(v) ? "\"nan\"" : v > 0 ? "\"inf\"" : "\"-inf\"";
        case NonFinite::null_and_overflow: return std::isnan(v) ? "null" : v > 0 ? "1e999" : "-1e999";
        case NonFinite::null: break;
    }
    return "null";
}

}  // namespace cellsim::analysis
