/*
 * Works out where each cell of a G x G grid is drawn, and which places just outside repeat a cell
 * from the far side. hex_layout takes both kinds of centre from hex_centre, so they share one
 * coordinate system.
 */
#include "report/hex_layout.h"

#include <cmath>
#include <set>
#include <utility>

#include "cellctl/neighbour_direction.h"

namespace cellsim::report {

GridPosition hex_centre(int column, int row) {
    GridPosition p;
    p.column = column;
    p.row = row;
    // In C++ -1 % 2 is -1, so the remainder is shifted to make row -1 odd like row 1.
    const bool odd = ((row % 2) + 2) % 2 == 1;
    p.x = column + (odd ? 0.0 : 0.5);
    p.y = row * std::sqrt(3.0) / 2;
    return p;
}

std::vector<GridPosition> hex_layout(int g) {
    std::vector<GridPosition> out;
    for (int cell = 0; cell < g * g; ++cell) {
        GridPosition p = hex_centre(cell % g, cell / g);
        p.cell = cell;
        out.push_back(p);
    }
    // The neighbour in direction d before wrapping, as the controller's
    // neighbour rule steps (the row's parity picks the column offset).
    std::set<std::pair<int, int>> taken;
    for (int cell = 0; cell < g * g; ++cell) {
        const int c = cell % g, r = cell / g, p = r % 2, q = 1 - p;
        const int step[6][2] = {{c - 1, r}, {c - p, r - 1}, {c + q, r - 1}, {c + 1, r}, {c + q, r + 1}, {c - p, r + 1}};
        for (int d = 0; d < 6; ++d) {
            const int nc = step[d][0], nr = step[d][1];
            if (nc >= 0 && nc < g && nr >= 0 && nr < g) continue;
            // Several border cells can share an outside position; the first in cell order adds it.
            if (!taken.insert({nc, nr}).second) continue;
            GridPosition w = hex_centre(nc, nr);
            // The entries of step must stand in the order of this function's direction numbers, or
            // a position gets another cell's label.
            w.cell = neighbour_in_direction(cell, g, d).new_cell;
            w.wrapped = true;
            out.push_back(w);
        }
    }
    return out;
}

}  // namespace cellsim::report
