// JSON text of strings and numbers: the one writer of every JSON document
// cellsim writes (`run --json`, `export --format json`, `capacity --json`,
// the report's chart data, the run's animation file). Header-only so the
// kernel and the tools share it; it needs fmt, which both link.
//
// JSON has no NaN or infinities. Each document has one spelling for them,
// kept because files and readers rely on it:
//   run --json            the strings "nan", "inf", "-inf"      JsonNonFinite::strings
//   export --format json  NaN null, infinities 1e999, -1e999    JsonNonFinite::null_and_overflow
//                         (read as infinity by Python's json, pandas and R's jsonlite)
//   capacity --json,      null for all three (a missing value   JsonNonFinite::null
//   the report's charts   to Vega)
// (The animation file's numbers are event times, always finite.)
#ifndef CELLSIM_COMMON_JSON_TEXT_H
#define CELLSIM_COMMON_JSON_TEXT_H

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace cellsim {

// Quoted, with '"', '\\' and control characters escaped (\n, \r, \t by
// name, the others as \u00XX); other bytes (UTF-8 included) pass unchanged.
inline std::string json_string(const std::string& s) {
    std::string out = "\"";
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

enum class JsonNonFinite { strings, null_and_overflow, null };

// A finite number in the shortest text that reads back as the same double,
// or with `digits` significant digits when given (capacity --json: 9, a
// float's round trip); one that is not finite as `spelling` says.
inline std::string json_number(double v, JsonNonFinite spelling, int digits = 0) {
    if (std::isfinite(v)) return digits > 0 ? fmt::format("{:.{}g}", v, digits) : fmt::format("{}", v);
    switch (spelling) {
        case JsonNonFinite::strings: return std::isnan(v) ? "\"nan\"" : v > 0 ? "\"inf\"" : "\"-inf\"";
        case JsonNonFinite::null_and_overflow: return std::isnan(v) ? "null" : v > 0 ? "1e999" : "-1e999";
        case JsonNonFinite::null: break;
    }
    return "null";
}

}  // namespace cellsim

#endif
