// Where cellsim's own files are. An installed cellsim (<prefix>/bin/cellsim,
// `cmake --install`) keeps the kernel in <prefix>/lib/cellsim, the model
// plug-ins in <prefix>/lib/cellsim/plugins and the shipped scenarios, with
// their packet formats and data files, in <prefix>/share/cellsim/scenarios.
// A program run from its build tree uses the build's plug-in directory and
// the source tree's scenarios/.
#ifndef CELLSIM_INSTALL_LAYOUT_H
#define CELLSIM_INSTALL_LAYOUT_H

#include <optional>
#include <string>

#include "kernel/api/kernel_export.h"

namespace cellsim {

// The prefix the running program is installed under: the directory above
// the program's own when <that>/lib/cellsim/plugins exists; nothing for a
// program of a build tree.
CELLSIM_EXPORT std::optional<std::string> install_prefix();

// The shipped scenarios' directory: <prefix>/share/cellsim/scenarios of an
// installed program, else the scenarios/ of the source tree it was built
// from.
CELLSIM_EXPORT std::string shipped_scenario_dir();

}  // namespace cellsim

#endif
