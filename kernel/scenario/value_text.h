// Typed values written as text (--set, campaign values). Internal.
#ifndef CELLSIM_SCENARIO_VALUE_TEXT_H
#define CELLSIM_SCENARIO_VALUE_TEXT_H

#include <optional>
#include <string>

#include "cellsim/scenario.h"

namespace cellsim::scenario_detail {

// Parses `text` as a value of the same type as `declared`: an integer
// where an integer is declared, a float (integer text accepted, and
// inf/nan), a string as is, a boolean "true"/"false". nullopt when the
// text is not of that type.
std::optional<Value> parse_as(const std::string& text, const Value& declared);

// Converts `v` to the type of `declared`: a string is parsed as text, an
// integer widens to a float; nullopt when it cannot be.
std::optional<Value> convert_to(const Value& v, const Value& declared);

}  // namespace cellsim::scenario_detail

#endif
