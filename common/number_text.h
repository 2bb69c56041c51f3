// A number as text for people and for the scenario's own text: the results
// tables, the report's tables, console lines, a scenario's values. Not
// finite, it is "nan", "inf" or "-inf" (a NaN's sign dropped: fmt would
// write "-nan"). JSON documents spell these their own ways
// (common/json_text.h); CSV leaves NaN empty (campaign/export_table.h).
// Header-only; it needs fmt.
#ifndef CELLSIM_COMMON_NUMBER_TEXT_H
#define CELLSIM_COMMON_NUMBER_TEXT_H

#include <cmath>
#include <string>

#include <fmt/format.h>

namespace cellsim {

// The shortest text that reads back as the same double, or `digits`
// significant digits when given.
inline std::string number_text(double v, int digits = 0) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return digits > 0 ? fmt::format("{:.{}g}", v, digits) : fmt::format("{}", v);
}

}  // namespace cellsim

#endif
