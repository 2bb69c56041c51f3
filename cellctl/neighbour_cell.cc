/*
 * Draws one of six directions from the library's own generator, applies it on the wrapped grid and
 * prints the resulting move.
 */
#include "cellctl/neighbour_cell.h"

#include <stdio.h>

#include "cellctl/neighbour_rng.h"

int next_cell(int cell, int grid_size) {
    const int d = (int)(neighbour_rng_next() % 6);
    const GridMove m = neighbour_in_direction(cell, grid_size, d);
    printf("cell:%d dir:%d (cc:%d cl:%d) -> (nc:%d nl:%d) newcell:%d\n", cell, d, m.column, m.row, m.new_column,
           m.new_row, m.new_cell);
    return m.new_cell;
}
