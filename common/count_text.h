// A count with its noun for people: "1 run", "2 runs", "0 runs". Every
// count a command or the report prints goes through it, so none says
// "1 runs". Header-only; it needs fmt.
#ifndef CELLSIM_COMMON_COUNT_TEXT_H
#define CELLSIM_COMMON_COUNT_TEXT_H

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace cellsim {

// The noun alone, singular for exactly one; `many` when its plural is not
// the noun with an "s" ("batch", "batches").
inline std::string noun_for(long long n, std::string_view one, std::string_view many = {}) {
    if (n == 1) return std::string(one);
    return many.empty() ? std::string(one) + "s" : std::string(many);
}

// The count and its noun: counted(1, "parameter point") is "1 parameter point".
inline std::string counted(long long n, std::string_view one, std::string_view many = {}) {
    return fmt::format("{} {}", n, noun_for(n, one, many));
}

}  // namespace cellsim

#endif
