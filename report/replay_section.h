// The run page's replay: the cell controller's grid over simulated time
// from the per-cell series (`run --cell-series`), one frame per sample,
// with a time slider, a play button, cells coloured by the calls in them
// or, by a toggle, by the calls they blocked in the last interval, the
// warm-up marked on the time line, and the counts of the cell clicked
// beside the map. Plain SVG and script in the page, nothing fetched.
//
// For the browser tests the page's address may carry, after '#', "play"
// (play from the start at once), "t=SECONDS" (move the slider to that
// sample), "cell=N" (click cell N), "by=blocking" and "shot" (scroll the
// replay to the top and note each cell's centre on the screen as
// data-screen-x and data-screen-y), joined by '&'.
#ifndef CELLSIM_REPORT_REPLAY_SECTION_H
#define CELLSIM_REPORT_REPLAY_SECTION_H

#include <optional>
#include <string>
#include <vector>

#include "cellsim/simulation.h"
#include "report/html_page.h"
#include "report/scenario_theory.h"
#include "report/series_section.h"

namespace cellsim::report {

// One of the per-cell series ("Cell <index>.<one of cell_series_names>").
bool is_cell_series(const VectorRecord& v);

// The most frames a page holds: a longer series shows every k-th sample.
inline constexpr size_t max_replay_frames = 2000;

// Adds the section; without per-cell series, a line saying how to get them
// when the run has other series, else nothing.
void replay_section(HtmlPage& page, const std::vector<VectorRecord>& vectors,
                    const std::optional<ScenarioTheory>& theory, const Window& w);

}  // namespace cellsim::report

#endif
