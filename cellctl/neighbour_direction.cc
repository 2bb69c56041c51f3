/*
 * Splits a cell index into column and row, steps one place with wrapping, and rebuilds the index.
 */
#include "cellctl/neighbour_direction.h"

GridMove neighbour_in_direction(int cell, int grid_size, int d) {
    const int g = grid_size;
    GridMove m;
    m.column = cell % g;
    m.row = cell / g;
    // On an odd row p = 1 and q = 0: with g = 5, cell 7 is column 2, row 1, so direction 1 gives
    // cell 1 and direction 2 gives cell 2.
    const int p = m.row % 2;
    const int q = (m.row + 1) % 2;
    switch (d) {
        case 0:
            m.new_column = (m.column + g - 1) % g;
            m.new_row = m.row;
            break;
        case 1:
            // Adding g first keeps the operand of % from going negative.
            m.new_column = (m.column - p + g) % g;
            m.new_row = (m.row + g - 1) % g;
            break;
        case 2:
            m.new_column = (m.column + q) % g;
            m.new_row = (m.row + g - 1) % g;
            break;
        case 3:
            m.new_column = (m.column + 1) % g;
            m.new_row = m.row;
            break;
        case 4:
            m.new_column = (m.column + q) % g;
            m.new_row = (m.row + 1) % g;
            break;
        default:
            m.new_column = (m.column - p + g) % g;
            m.new_row = (m.row + 1) % g;
            break;
    }
    m.new_cell = m.new_row * g + m.new_column;
    return m;
}
