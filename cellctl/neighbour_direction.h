// The hexagonal neighbours of a cell on the wrapped square grid.
//
// Cell index = row * G + column. Odd rows sit half a cell to the left of
// even rows; direction d = 0 .. 5 is: 0 left, 1 upper-left, 2 upper-right,
// 3 right, 4 lower-right, 5 lower-left. Both axes wrap modulo G (with G odd
// the wrap between the last and first row joins rows of the same parity).
// Pure arithmetic, also drawn by the report's grid map.
#ifndef CELLSIM_CELLCTL_NEIGHBOUR_DIRECTION_H
#define CELLSIM_CELLCTL_NEIGHBOUR_DIRECTION_H

struct GridMove {
    int column, row;          // of the cell
    int new_column, new_row;  // of its neighbour
    int new_cell;
};

// The neighbour of `cell` in direction d (0 .. 5) on a grid of side G.
GridMove neighbour_in_direction(int cell, int grid_size, int d);

#endif
