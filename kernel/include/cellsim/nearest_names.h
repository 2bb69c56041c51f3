// "Did you mean ...": the known names closest to a misspelt one, for the
// error messages of scenario files, expressions and the command line.
#ifndef CELLSIM_NEAREST_NAMES_H
#define CELLSIM_NEAREST_NAMES_H

#include <string>
#include <vector>

#include "kernel/api/kernel_export.h"

namespace cellsim {

// The known names within a small edit distance of `name` (case ignored;
// at most a third of the longer name's letters, at least 2) or that hold
// it or are held in it (4 letters or more); only the closest ones (ties
// kept), at most `max`.
CELLSIM_EXPORT std::vector<std::string> nearest(const std::string& name, const std::vector<std::string>& known,
                                                size_t max = 3);

// Those names quoted and joined ("'load' or 'lead'"); "" when there are none.
CELLSIM_EXPORT std::string nearest_names(const std::string& name, const std::vector<std::string>& known);

// Every name quoted and joined with commas ("'a', 'b'"); "none" when empty.
CELLSIM_EXPORT std::string quoted_names(const std::vector<std::string>& names);

}  // namespace cellsim

#endif
