/*
 * Builds CLI11 validators that refuse text that isn't a number or lies outside a range, and say in
 * words what to give instead.
 */
#include "number_checks.h"

#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

namespace cellsim::cli {

namespace {

// Whole bounds print without a fraction, so 2.0 gives "2" and 0.5 stays "0.5". The cast needs a
// finite value, which is why between() tests max for infinity first.
std::string bound_text(double b) {
    return std::floor(b) == b ? fmt::format("{}", static_cast<long long>(b)) : fmt::format("{}", b);
}

}  // namespace

CLI::Validator at_least(double min, const std::string& what) { return between(min, INFINITY, what); }

CLI::Validator between(double min, double max, const std::string& what) {
    const std::string wanted = std::isinf(max) ? fmt::format("{} or more", bound_text(min))
                                               : fmt::format("from {} to {}", bound_text(min), bound_text(max));
    // The lambda captures copies because the validator outlives this call. An empty result means
    // accepted; any other text is the refusal.
    return CLI::Validator(
        [min, max, what, wanted](std::string& text) -> std::string {
            char* end = nullptr;
            double v = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it can't use, so "12x" leaves end short of the
            // end. NaN needs its own test, as it would pass both comparisons below.
            if (text.empty() || end != text.c_str() + text.size() || std::isnan(v))
                return fmt::format("'{}' is not a number: give {} {}", text, wanted, what);
            if (v < min || v > max) return fmt::format("{} is not allowed: give {} {}", text, wanted, what);
            return "";
        },
        wanted, "between");
}

}  // namespace cellsim::cli
