// The grid map draws every cell where the controller's neighbour rule puts
// it: each of a cell's six neighbours sits one step away in its direction,
// inside the grid or, across an edge, as a wrapped copy of the right cell.
#include <cmath>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "cellctl/neighbour_direction.h"
#include "report/hex_layout.h"

namespace {

using cellsim::report::GridPosition;
using cellsim::report::hex_layout;

// Direction d = 0 left, 1 upper-left, 2 upper-right, 3 right, 4 lower-right,
// 5 lower-left, with rows growing downwards: 180, 240, 300, 0, 60, 120 degrees.
std::pair<double, double> step(int d) {
    const double pi = std::acos(-1.0);
    const double angle[6] = {180, 240, 300, 0, 60, 120};
    return {std::cos(angle[d] * pi / 180), std::sin(angle[d] * pi / 180)};
}

// The position's key, rounded so that equal centres compare equal.
std::pair<long, long> key(double x, double y) { return {std::lround(x * 1000), std::lround(y * 1000)}; }

TEST(HexLayout, EveryNeighbourIsOneStepAwayWrappedRight) {
    for (int g : {1, 2, 4, 7, 16}) {
        const std::vector<GridPosition> layout = hex_layout(g);
        std::map<std::pair<long, long>, const GridPosition*> at;
        int cells = 0, wrapped = 0;
        for (const GridPosition& p : layout) {
            EXPECT_TRUE(at.emplace(key(p.x, p.y), &p).second) << "two hexagons at one place, grid " << g;
            (p.wrapped ? wrapped : cells)++;
        }
        EXPECT_EQ(cells, g * g);
        for (int cell = 0; cell < g * g; ++cell) {
            const GridPosition& c = layout[cell];
            ASSERT_EQ(c.cell, cell);
            ASSERT_FALSE(c.wrapped);
            for (int d = 0; d < 6; ++d) {
                const auto [dx, dy] = step(d);
                const auto it = at.find(key(c.x + dx, c.y + dy));
                ASSERT_NE(it, at.end()) << "grid " << g << " cell " << cell << " direction " << d;
                EXPECT_EQ(it->second->cell, neighbour_in_direction(cell, g, d).new_cell)
                    << "grid " << g << " cell " << cell << " direction " << d;
            }
        }
        // Even grids: two rows and two columns of wrapped cells, the rows one
        // longer; a single cell is ringed by six copies of itself.
        if (g % 2 == 0) {
            EXPECT_EQ(wrapped, 4 * g + 2) << g;
        }
        if (g == 1) {
            EXPECT_EQ(wrapped, 6);
        }
    }
}

TEST(HexLayout, FourByFourByHand) {
    // Cell 0 (row 0, shifted right): left 3, upper-left 12, upper-right 13,
    // right 1, lower-right 5, lower-left 4. Cell 7 (row 1, shifted left):
    // 6, 2, 3, 4 (wrapped), 11, 10.
    const int expected[2][7] = {{0, 3, 12, 13, 1, 5, 4}, {7, 6, 2, 3, 4, 11, 10}};
    const std::vector<GridPosition> layout = hex_layout(4);
    std::map<std::pair<long, long>, int> cell_at;
    for (const GridPosition& p : layout) cell_at[key(p.x, p.y)] = p.cell;
    for (const auto& e : expected)
        for (int d = 0; d < 6; ++d) {
            const auto [dx, dy] = step(d);
            EXPECT_EQ(cell_at[key(layout[e[0]].x + dx, layout[e[0]].y + dy)], e[d + 1]) << e[0] << " " << d;
        }
}

}  // namespace
