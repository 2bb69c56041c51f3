// The names the models give the values of their switch attributes: the
// dual-mode controller's "UMTS(0) ou TARQ (1)" reads 0 as UMTS and any
// other integer as TARQ (dualmode/dual_network_types.h).
#ifndef CELLSIM_THEORY_SWITCH_NAMES_H
#define CELLSIM_THEORY_SWITCH_NAMES_H

#include <string>

namespace cellsim::theory {

// Whether `attribute` (an attribute name, or a parameter path ending in
// one) is a switch whose values stand for named choices.
bool is_switch_attribute(const std::string& attribute);

// The model's name for `value` of that switch; "" when `attribute` is no
// switch or `value` is no integer.
std::string switch_value_name(const std::string& attribute, const std::string& value);

}  // namespace cellsim::theory

#endif
