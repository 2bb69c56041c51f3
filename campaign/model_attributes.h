// The attribute types and unusable values of the shipped process models, so
// that they are found when the scenario is loaded (status 2) and not as an
// error in every run. Modules of other process models (test
// or user plug-ins) are not checked: only their plug-in knows.
#ifndef CELLSIM_CAMPAIGN_MODEL_ATTRIBUTES_H
#define CELLSIM_CAMPAIGN_MODEL_ATTRIBUTES_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::campaign {

// Throws ScenarioError naming the attribute, where it is written, the type
// the model reads and the value found. An integer passes where a float is
// read, as the models accept it. Then the values the models cannot use
// (a "Packet Format" that names no packet format of the scenario,
// "number of cells" below 1, a non-finite "Alpha_OV_factor", fewer
// subqueues than "Network Grid Size" gives cells), in the words the models
// would end the run with, and those they would replace without a word (a
// "Network Grid Size" outside 1 to 16 runs a 3 x 3 grid). Expressions
// (${...}) must be resolved first.
void check_model_attributes(const Scenario& sc);

// The call sources compute "Erlangs" from the whole part of the means in
// their two distribution texts: a mean that is not a whole number (0.5
// counts as 0) gives a wrong or infinite "Erlangs". One line per such text.
std::vector<std::string> erlangs_warnings(const Scenario& sc);

// A call source whose "number of cells" differs from the cells of the grid
// its stream leads to ("Network Grid Size" squared) writes an "Erlangs"
// that is no cell's load. One line per such source, naming both attributes
// and where they are written; `--strict` makes the first a scenario error.
std::vector<std::string> grid_cells_warnings(const Scenario& sc);

}  // namespace cellsim::campaign

#endif
