// Hexagonal neighbours on the wrapped grid, direction by direction, and the
// library's own neighbour generator.
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/neighbour_cell.h"
#include "cellctl/neighbour_rng.h"

namespace {

struct DirectionCase {
    int grid_size;
    int cell;
    int neighbours[6];  // directions 0 .. 5
};

const DirectionCase direction_cases[] = {
    {1, 0, {0, 0, 0, 0, 0, 0}},   {2, 0, {1, 2, 3, 1, 3, 2}},       // a neighbour can come up twice
    {3, 4, {3, 0, 1, 5, 7, 6}},                                     // row 1, odd
    {3, 0, {2, 6, 7, 1, 4, 3}},                                     // row 0, even
    {4, 0, {3, 12, 13, 1, 5, 4}}, {4, 15, {14, 10, 11, 12, 3, 2}},  // row 3, odd
};

TEST(NeighbourCell, DirectionTables) {
    for (const DirectionCase& c : direction_cases)
        for (int d = 0; d < 6; d++) {
            const GridMove m = neighbour_in_direction(c.cell, c.grid_size, d);
            EXPECT_EQ(m.new_cell, c.neighbours[d]) << "G=" << c.grid_size << " cell " << c.cell << " d=" << d;
            EXPECT_EQ(m.new_cell, m.new_row * c.grid_size + m.new_column);
            EXPECT_EQ(m.column, c.cell % c.grid_size);
            EXPECT_EQ(m.row, c.cell / c.grid_size);
        }
}

// With an even side the wrapped grid is a true hexagonal torus: moving in
// direction d and back in the opposite direction returns to the cell, and a
// cell's six neighbours are distinct once G >= 4.
TEST(NeighbourCell, EvenGridsAreSymmetric) {
    for (int g : {4, 6, 16}) {
        for (int cell = 0; cell < g * g; cell++) {
            std::vector<int> seen;
            for (int d = 0; d < 6; d++) {
                const int n = neighbour_in_direction(cell, g, d).new_cell;
                ASSERT_GE(n, 0);
                ASSERT_LT(n, g * g);
                EXPECT_EQ(neighbour_in_direction(n, g, (d + 3) % 6).new_cell, cell) << "G=" << g << " cell " << cell;
                EXPECT_NE(n, cell);
                for (int s : seen) EXPECT_NE(s, n) << "G=" << g << " cell " << cell;
                seen.push_back(n);
            }
        }
    }
}

TEST(NeighbourRng, ReproducibleFromItsSeed) {
    auto draws = [](uint64_t seed) {
        neighbour_rng_seed(seed);
        std::vector<uint32_t> v;
        for (int i = 0; i < 100; i++) v.push_back(neighbour_rng_next());
        return v;
    };
    EXPECT_EQ(draws(1), draws(1));
    EXPECT_EQ(draws(0), draws(0));
    EXPECT_NE(draws(1), draws(2));
    EXPECT_NE(draws(0), draws(1));
}

TEST(NeighbourRng, DirectionsAreEvenlySpread) {
    neighbour_rng_seed(12345);
    int count[6] = {};
    for (int i = 0; i < 60000; i++) count[neighbour_rng_next() % 6]++;
    for (int d = 0; d < 6; d++) {
        EXPECT_GT(count[d], 9500) << d;
        EXPECT_LT(count[d], 10500) << d;
    }
}

}  // namespace
