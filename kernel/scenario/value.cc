// Typed scenario values and source positions.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

#include "common/number_text.h"

#include "cellsim/scenario.h"
#include "scenario/value_text.h"

namespace cellsim {

std::string SourcePos::str() const {
    // A line of 0 or less means no known place in the file, so only the file name is given, and
    // that may be empty.
    if (line <= 0) return file;
    return fmt::format("{}:{}:{}", file, line, column);
}

std::string SourcePos::prefix() const {
    std::string s = str();
    return s.empty() ? s : s + ": ";
}

std::string value_to_string(const Value& v) {
    struct {
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            // Shortest text that reads back as the same double, and still
            // reads as a float ("1000.0", not "1000").
            std::string s = number_text(d);
            if (std::isfinite(d) && s.find_first_of(".e") == std::string::npos) s += ".0";
            return s;
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    } visit;
    return std::visit(visit, v);
}

const char* value_type_name(const Value& v) {
    // The numbers are the positions of the alternatives in Value. parse_as and convert_to depend
    // on the same order, so a change to it must reach all three.
    switch (v.index()) {
        case 0: return "integer";
        case 1: return "float";
        case 2: return "string";
        default: return "boolean";
    }
}

namespace scenario_detail {

namespace {

std::optional<int64_t> parse_int(const std::string& text) {
    int64_t out = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes a leading '-' but not a '+', so the plus is skipped by hand: "+12" gives
    // 12.
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    // ec covers text without digits and values outside int64_t; p != e refuses trailing
    // characters, as in "12x".
    if (ec != std::errc() || p != e || b == e) return std::nullopt;
    return out;
}

std::optional<double> parse_double(const std::string& text) {
    // strtod skips leading white space, so " 1.5" has to be refused here; trailing characters are
    // caught by the end test below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // strtod takes "inf", "nan" and hex forms as well; that is fine here.
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return d;
}

}  // namespace

std::optional<Value> parse_as(const std::string& text, const Value& declared) {
    switch (declared.index()) {
        case 0:
            if (auto i = parse_int(text)) return Value{*i};
            return std::nullopt;
        case 1:
            if (auto d = parse_double(text)) return Value{*d};
            return std::nullopt;
        case 2: return Value{text};
        default:
            if (text == "true") return Value{true};
            if (text == "false") return Value{false};
            return std::nullopt;
    }
}

std::optional<Value> convert_to(const Value& v, const Value& declared) {
    if (v.index() == declared.index()) return v;
    // A string meant for a string has already returned above, so the text here is parsed as a
    // number or boolean.
    if (auto s = std::get_if<std::string>(&v)) return parse_as(*s, declared);
    // The only numeric conversion is from integer to float: 3 becomes 3.0, but 3.0 for a declared
    // integer gives nullopt.
    if (declared.index() == 1 && v.index() == 0) return Value{static_cast<double>(std::get<int64_t>(v))};
    return std::nullopt;
}

}  // namespace scenario_detail
}  // namespace cellsim
