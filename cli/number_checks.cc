/*
 * Builds a CLI11 validator that accepts a number by returning an empty string and refuses it by
 * returning the message.
 */
#include "number_checks.h"

#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

namespace cellsim::cli {

CLI::Validator at_least(double min, const std::string& what) {
    std::string bound = std::floor(min) == min ? fmt::format("{}", static_cast<long long>(min))
                                               : fmt::format("{}", min);
    return CLI::Validator(
        [min, what, bound](std::string& text) -> std::string {
            char* end = nullptr;
            double v = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so "5x" leaves `end` short of the
            // text; NaN needs its own test because `v < min` is false for it.
            if (text.empty() || end != text.c_str() + text.size() || std::isnan(v))
                return fmt::format("'{}' is not a number: give {} or more {}", text, bound, what);
            if (v < min) return fmt::format("{} is not allowed: give {} or more {}", text, bound, what);
            return "";
        },
        fmt::format("{} or more", bound), "at_least");
}

}  // namespace cellsim::cli
