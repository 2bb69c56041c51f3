#include "cellctl/neighbour_cell.h"

#include <stdio.h>

#include "cellctl/neighbour_rng.h"
#include "cellctl/queue_state.h"

GridMove neighbour_in_direction(int cell, int grid_size, int d) {
    const int g = grid_size;
    GridMove m;
    m.column = cell % g;
    m.row = cell / g;
    const int p = m.row % 2;
    const int q = (m.row + 1) % 2;
    switch (d) {
    case 0: m.new_column = (m.column + g - 1) % g; m.new_row = m.row; break;
    case 1: m.new_column = (m.column - p + g) % g; m.new_row = (m.row + g - 1) % g; break;
    case 2: m.new_column = (m.column + q) % g;     m.new_row = (m.row + g - 1) % g; break;
    case 3: m.new_column = (m.column + 1) % g;     m.new_row = m.row; break;
    case 4: m.new_column = (m.column + q) % g;     m.new_row = (m.row + 1) % g; break;
    default: m.new_column = (m.column - p + g) % g; m.new_row = (m.row + 1) % g; break;
    }
    m.new_cell = m.new_row * g + m.new_column;
    return m;
}

int next_cell(int cell) {
    const int d = (int)(neighbour_rng_next() % 6);
    const GridMove m = neighbour_in_direction(cell, queue_state()->grid_size, d);
    printf("cell:%d dir:%d (cc:%d cl:%d) -> (nc:%d nl:%d) newcell:%d\n", cell, d, m.column, m.row,
           m.new_column, m.new_row, m.new_cell);
    return m.new_cell;
}
