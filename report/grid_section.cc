/*
 * Shows how busy the cells of the grid were, as hexagonal maps and a table, from the scalars the
 * kernel recorded per subqueue. grid_of gathers those scalars by module, picks one module and
 * settles the grid's side; map_chart then draws one figure of that Grid at a time, and
 * grid_section puts the maps and the table on the page. NaN stands for a figure that was not
 * recorded throughout. The module's name is returned to the caller, and is empty when no cell
 * figures were found and nothing was added.
 */
#include "report/grid_section.h"

#include <cmath>
#include <map>
#include <regex>

#include <fmt/core.h>

#include "report/chart_specs.h"
#include "report/hex_layout.h"
#include "report/report_inputs.h"

namespace cellsim::report {

namespace {

// The kernel's figures of one subqueue (a cell).
struct CellFigures {
    // The order matters: cells without figures are built by position as {0, 0, NAN, NAN}. NaN also
    // carries through the subtraction for admitted calls, so a missing count stays missing.
    double mean = NAN, peak = NAN, inserted = NAN, removed_at_once = NAN;
};

// size is the side of the square, not the number of cells. cells holds just the subqueues that had
// figures, ordered by number, so its last key is the highest cell seen.
struct Grid {
    std::string module;
    int size = 0;
    std::map<int, CellFigures> cells;
    bool counts = false;  // admitted and refused calls recorded
    bool window = false;  // the figures of the window, from the warm-up on
};

// The queue module with the most subqueue figures is the cell controller.
// The window's figures where the run has them (the steady state, without
// the start-up from empty cells), else the whole run's.
Grid grid_of(const std::vector<ScalarRow>& scalars, const std::optional<ScenarioTheory>& theory) {
    // Group 1 is the cell, 2 the figure and 3 the window suffix: "Subqueue 12.Mean Occupancy
    // (packets) (window)" gives 12, Mean Occupancy and a matched third group. Being static, the
    // expression is compiled once.
    static const std::regex name(
        R"(Subqueue (\d+)\.(Mean Occupancy|Peak Occupancy|Packets Inserted|Packets Removed At Once) \(packets\)( \(window\))?)");
    bool window = false;
    for (const ScalarRow& s : scalars) {
        std::smatch m;
        // A first pass is needed because one windowed figure, in whichever module, switches the
        // whole section to the window. Once that is set, the remaining rows are no longer matched.
        window = window || (s.kernel && std::regex_match(s.name, m, name) && m[3].matched);
    }
    std::map<std::string, std::map<int, CellFigures>> by_module;
    for (const ScalarRow& s : scalars) {
        std::smatch m;
        // Keeps rows of the chosen kind, so whole-run and window figures are not mixed in one
        // cell.
        if (!s.kernel || !std::regex_match(s.name, m, name) || m[3].matched != window) continue;
        // Subqueues past the largest grid are no cells (a file of another
        // program may hold any number).
        if (m[1].length() > 3 || std::stoi(m[1].str()) >= max_grid_cells) continue;
        CellFigures& f = by_module[s.module][std::stoi(m[1].str())];
        const std::string what = m[2].str();
        // The last branch needs no test, as the expression admits just these four texts.
        if (what == "Mean Occupancy") f.mean = s.value;
        else if (what == "Peak Occupancy") f.peak = s.value;
        else if (what == "Packets Inserted") f.inserted = s.value;
        else f.removed_at_once = s.value;
    }
    Grid g;
    g.window = window;
    // The comparison is strict and the map is ordered by name, so among modules with equally many
    // cells the first name wins.
    for (auto& [module, cells] : by_module)
        if (cells.size() > g.cells.size()) {
            g.module = module;
            g.cells = cells;
        }
    // rbegin() below needs at least one cell; an empty Grid keeps size 0, which makes grid_section
    // add nothing.
    if (g.cells.empty()) return g;
    g.size = grid_side(g.module, g.cells.rbegin()->first, theory);
    // One cell with an inserted count is enough to show the admitted and refused columns; cells
    // without one carry NaN there.
    for (const auto& [cell, f] : g.cells) g.counts = g.counts || !std::isnan(f.inserted);
    return g;
}

std::string cell_tip(int cell, const CellFigures& f, bool counts) {
    std::string tip = fmt::format("cell {}: mean occupancy {}, peak {}", cell, number_text(f.mean),
                                  number_text(f.peak));
    // The inserted count includes the calls removed at once, which are the refused ones: 120
    // inserted and 5 removed at once read as admitted 115, refused 5.
    if (counts)
        tip += fmt::format(", admitted {}, refused {}", number_text(f.inserted - f.removed_at_once),
                           number_text(f.removed_at_once));
    return tip;
}

// The member pointers choose the figure that sets the colour: a alone, or a minus b when b is
// given.
std::string map_chart(HtmlPage& page, const Grid& g, const char* title, const char* legend, const char* scheme,
                      double CellFigures::*a, double CellFigures::*b = nullptr) {
    HexMap map;
    map.title = title;
    map.value_title = legend;
    map.scheme = scheme;
    // Cell numbers are drawn up to a side of 8, that is 64 cells.
    map.labels = g.size <= 8;
    for (const GridPosition& p : hex_layout(g.size)) {
        HexCell h;
        h.x = p.x;
        h.y = p.y;
        h.cell = p.cell;
        h.wrapped = p.wrapped;
        const auto it = g.cells.find(p.cell);
        // A cell without figures is taken as one that held no call: mean and peak are 0, while its
        // counts stay unrecorded. The table in grid_section fills such cells the same way, and the
        // two must agree.
        const CellFigures f = it == g.cells.end() ? CellFigures{0, 0, NAN, NAN} : it->second;
        h.value = b ? f.*a - f.*b : f.*a;
        h.tooltip = p.wrapped ? fmt::format("wraps around to cell {}", p.cell) : cell_tip(p.cell, f, g.counts);
        map.cells.push_back(h);
    }
    return page.chart(file_name(title), hex_map_spec(map),
                      fmt::format("{} x {} cells in their hexagonal layout (odd rows half a cell to the left); the "
                                  "faded cells around the edge are the wrapped neighbours, numbered with the cell "
                                  "they stand for.",
                                  g.size, g.size));
}

}  // namespace

// The theory's size counts only when it describes this very module and is positive. Otherwise the
// side is derived from the highest cell: 48 gives 7, since 49 cells hold numbers 0 to 48, and 49
// gives 8.
int grid_side(const std::string& module, int last_cell, const std::optional<ScenarioTheory>& theory) {
    if (theory && theory->queue_module == module && theory->grid_size > 0) return theory->grid_size;
    int side = 0;  // the smallest square holding every cell that ever held a call
    while (side * side <= last_cell) ++side;
    return side;
}

std::string grid_section(HtmlPage& page, const std::vector<ScalarRow>& scalars,
                         const std::optional<ScenarioTheory>& theory, const Window& window) {
    const Grid g = grid_of(scalars, theory);
    if (g.size > 0) {
        page.heading("The grid");
        // A window that starts at 0, or whose warm-up is unknown, is described as the whole run.
        const std::string span = !g.window ? " over the whole run"
                                 : std::isnan(window.warmup) || window.warmup == 0
                                     ? " over the whole run (the window, without a warm-up)"
                                     : fmt::format(" over the window, from the warm-up at {} s on",
                                                   number_text(window.warmup));
        page.paragraph("From the kernel's figures of each cell's subqueue in " + g.module + span +
                       ": the time-averaged number of calls in the cell and the most it held." +
                       (g.counts ? " Admitted and refused calls count new calls and handovers into the cell." : ""));
        page.add_html("<div class=\"pair\">" +
                      map_chart(page, g, "Mean occupancy per cell", "mean calls", "blues", &CellFigures::mean) +
                      map_chart(page, g, "Peak occupancy per cell", "peak calls", "oranges", &CellFigures::peak) +
                      "</div>");
        if (g.counts)
            page.add_html(
                "<div class=\"pair\">" +
                map_chart(page, g, "Refused calls per cell", "refused", "reds", &CellFigures::removed_at_once) +
                "</div>");
        std::vector<std::vector<std::string>> rows;
        // Runs over the full square and not over g.cells, so cells without figures get a row too.
        for (int cell = 0; cell < g.size * g.size; ++cell) {
            const auto it = g.cells.find(cell);
            const CellFigures f = it == g.cells.end() ? CellFigures{0, 0, NAN, NAN} : it->second;
            // Cells are numbered row by row: with a side of 7, cell 17 is in row 2, column 3.
            std::vector<std::string> row = {std::to_string(cell), std::to_string(cell / g.size),
                                            std::to_string(cell % g.size), number_text(f.mean), number_text(f.peak)};
            if (g.counts) {
                row.push_back(number_text(f.inserted - f.removed_at_once));
                row.push_back(number_text(f.removed_at_once));
            }
            rows.push_back(row);
        }
        std::vector<std::string> header = {"cell", "row", "column", "mean occupancy", "peak occupancy"};
        // The condition must match the one that extends the rows, or header and cells would differ
        // in number.
        if (g.counts) {
            header.push_back("admitted");
            header.push_back("refused");
        }
        page.add_html("<details><summary>Per-cell figures</summary>" + html_table(header, rows, 1) + "</details>");
    }

    return g.module;
}

}  // namespace cellsim::report
