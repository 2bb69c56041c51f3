// The random hexagonal neighbour a call hands over to.
#ifndef CELLSIM_CELLCTL_NEIGHBOUR_CELL_H
#define CELLSIM_CELLCTL_NEIGHBOUR_CELL_H

#include "cellctl/neighbour_direction.h"

// A random neighbour of `cell` on a grid of side grid_size: the direction
// comes from the library's own generator (neighbour_rng.h). Prints the
// move on standard output.
int next_cell(int cell, int grid_size);

#endif
