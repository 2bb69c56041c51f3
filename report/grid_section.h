// The run page's grid: the cell controller's cells in their hexagonal
// layout, coloured by the kernel's figures of each cell's subqueue (mean
// and peak occupancy, refused calls), over the window where the run has
// one, with the per-cell table.
#ifndef CELLSIM_REPORT_GRID_SECTION_H
#define CELLSIM_REPORT_GRID_SECTION_H

#include <optional>
#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "report/html_page.h"
#include "report/scenario_theory.h"
#include "report/series_section.h"

namespace cellsim::report {

// The controllers' largest grid: 16 x 16 cells.
inline constexpr int max_grid_cells = 16 * 16;

// The side of the grid of `module` with cells up to `last_cell`: the
// theory's where it knows the controller, else the smallest square holding
// them.
int grid_side(const std::string& module, int last_cell, const std::optional<ScenarioTheory>& theory);

// Adds the section (nothing when no subqueue figures are recorded);
// returns the cell controller's module ("" when none).
std::string grid_section(HtmlPage& page, const std::vector<ScalarRow>& scalars,
                         const std::optional<ScenarioTheory>& theory, const Window& window);

}  // namespace cellsim::report

#endif
