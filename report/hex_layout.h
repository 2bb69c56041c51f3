// Where the report's grid map draws each cell: the true hexagonal layout
// of the cell controller's grid (odd rows half a cell to the left), and
// the positions just outside it where a border cell's neighbours would
// be, each labelled with the cell it wraps around to.
#ifndef CELLSIM_REPORT_HEX_LAYOUT_H
#define CELLSIM_REPORT_HEX_LAYOUT_H

#include <vector>

namespace cellsim::report {

struct GridPosition {
    int column = 0, row = 0;  // may lie outside 0 .. G-1 for a wrapped position
    double x = 0, y = 0;      // centre; neighbouring centres are 1 apart
    int cell = 0;             // the cell there (wrapped: the cell it stands for)
    bool wrapped = false;
};

// The G x G cells in index order, then the wrapped positions (each once).
std::vector<GridPosition> hex_layout(int grid_size);

// The centre of column, row (any integers).
GridPosition hex_centre(int column, int row);

}  // namespace cellsim::report

#endif
