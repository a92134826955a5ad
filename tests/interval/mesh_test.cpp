/*
 * Checks how a box is cut into a grid of cells and how the cells are then found, counted, joined
 * and printed. A count n splits each variable that is not a point into n parts, and cells are
 * numbered with the last name varying fastest; which_one, voisin and wrapping use those numbers.
 * The last test holds grid_cells to the same cells in the same order.
 */
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "occlp/interval/mesh.h"
#include "test_support.h"

using namespace occlp;

namespace {

TEST(Mesh, GridBoundsAreSharedDoubles)
{
    const mesh m(box({{"x", interval(0.1, 0.3)}}), 3);
    ASSERT_EQ(m.cells.size(), 3u);
    // Neighbouring cells must use the identical double for their common bound, so no gap or
    // overlap arises. Rounding puts the last bound slightly above the region's 0.3.
    const double expected[] = {0.1, 0.16666666666666669, 0.23333333333333334, 0.30000000000000004};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m.cells[k].at_or_zero("x").inf(), expected[k]);
        EXPECT_EQ(m.cells[k].at_or_zero("x").sup(), expected[k + 1]);
    }
    EXPECT_EQ(m.subdivisions, 3);
    EXPECT_EQ(m.region, box({{"x", interval(0.1, 0.3)}}));
}

TEST(Mesh, CellOrderHasTheLastVariableFastest)
{
    const mesh m(box({{"t", interval(0.0, 1.0)}, {"x", interval(0.0, 2.0)}}), 2);
    ASSERT_EQ(m.cells.size(), 4u);
    EXPECT_EQ(m.cells[0], box({{"t", interval(0.0, 0.5)}, {"x", interval(0.0, 1.0)}}));
    EXPECT_EQ(m.cells[1], box({{"t", interval(0.0, 0.5)}, {"x", interval(1.0, 2.0)}}));
    EXPECT_EQ(m.cells[2], box({{"t", interval(0.5, 1.0)}, {"x", interval(0.0, 1.0)}}));
    EXPECT_EQ(m.cells[3], box({{"t", interval(0.5, 1.0)}, {"x", interval(1.0, 2.0)}}));
    // The index is 2 * (part of t) + (part of x): t = 0.7 is in part 1 and x = 0.2 in part 0,
    // giving 2.
    EXPECT_EQ(m.which_one(box({{"t", interval(0.7)}, {"x", interval(0.2)}})), 2);
    EXPECT_EQ(m.which_one(box({{"t", interval(0.0)}, {"x", interval(1.99)}})), 1);
}

TEST(Mesh, WhichOneOutsideTheGridIsAnError)
{
    const mesh m(box({{"t", interval(0.0, 1.0)}, {"x", interval(0.0, 2.0)}}), 2);
    EXPECT_THROW(m.which_one(box({{"t", interval(-0.1)}, {"x", interval(0.2)}})), std::out_of_range);
    EXPECT_THROW(m.which_one(box({{"t", interval(1.0)}, {"x", interval(0.2)}})), std::out_of_range); // upper end
    EXPECT_THROW(m.which_one(box({{"t", interval(0.5)}, {"x", interval::EMPTY()}})), std::out_of_range);
    EXPECT_THROW(mesh().which_one(domain()), std::out_of_range);
    // A mesh built without a count has no grid to look in, so this throws although 0.5 lies inside
    // its only cell.
    EXPECT_THROW(mesh(box({{"x", interval(0.0, 1.0)}})).which_one(box({{"x", interval(0.5)}})), std::out_of_range);
}

TEST(Mesh, PointVariablesAreNeverSplit)
{
    const mesh m(box({{"u", interval(1.5)}, {"x", interval(0.0, 1.0)}}), 4);
    ASSERT_EQ(m.cells.size(), 4u);
    for (const domain& cell : m.cells) EXPECT_EQ(cell.at_or_zero("u"), interval(1.5));
    // Zero parts of x leave no cells at all, whereas a box made only of points has nothing to
    // split and keeps its one cell whatever the count.
    EXPECT_EQ(mesh(box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0)}}), 0).cells.size(), 0u);
    EXPECT_EQ(mesh(box({{"y", interval(2.0)}}), -1).cells.size(), 1u);
}

TEST(Mesh, CutAlongAMissingNameAddsItAsZero)
{
    // The added y is a point, so the request for three parts has no effect on the number of cells.
    const mesh m = mesh(box({{"x", interval(0.0, 1.0)}})).cut("y", 3);
    ASSERT_EQ(m.cells.size(), 1u);
    EXPECT_EQ(m.cells[0], box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0)}}));
}

TEST(Mesh, SingleCellAndQueries)
{
    const domain d = box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0, 1.0)}});
    const mesh one(d);
    EXPECT_EQ(one.cells.size(), 1u);
    EXPECT_EQ(one.faces.size(), 4u);
    EXPECT_EQ(one.faces[0], box({{"x", interval(0.0)}, {"y", interval(0.0, 1.0)}}));

    const mesh grid(d, 3);
    // compteur(k) counts the cells with exactly k non-point variables.
    EXPECT_EQ(grid.compteur(2), 9);
    EXPECT_EQ(grid.compteur(1), 0);
    EXPECT_EQ(mesh().compteur(0), 0);

    // A point on the face between two cells: the later one.
    const domain on_face = box({{"x", interval(0.5)}, {"y", interval(grid.cells[0].at_or_zero("y").sup())}});
    // x = 0.5 selects the middle row, cells 3 to 5, and y is the bound shared by the first two of
    // them.
    EXPECT_EQ(grid.which(on_face), grid.cells[4]); // in cells 3 and 4
    const domain outside = box({{"x", interval(5.0)}, {"y", interval(0.5)}});
    // With no cell containing it, the argument itself comes back, so a caller cannot take the
    // result to be a cell.
    EXPECT_EQ(grid.which(outside), outside);

    // Cell 4 is the centre of the 3 by 3 grid and touches cell 0 at one corner. A cell counts as
    // its own neighbour, and cell 8 at the opposite corner does not touch.
    EXPECT_EQ(grid.voisin(0, 4), 1); // corner contact
    EXPECT_EQ(grid.voisin(0, 0), 1);
    EXPECT_EQ(grid.voisin(0, 8), 0);
    EXPECT_EQ(grid.wrapping({0, 8}), grid.cells[0].hull(grid.cells[8]));
    EXPECT_THROW(grid.wrapping({}), std::invalid_argument);
    EXPECT_THROW(grid.wrapping({0, 9}), std::out_of_range);

    const mesh edges = grid.boundary();
    EXPECT_EQ(edges.cells.size(), 12u); // 4 faces of 3 cells
    EXPECT_EQ(edges.cells[0], box({{"x", interval(0.0)}, {"y", grid.cells[0].at_or_zero("y")}}));
    EXPECT_TRUE(edges.faces.empty());

    mesh joined = one;
    joined.myinsert(grid);
    // Cells are appended without merging: 1 + 9, although the single cell covers the other nine.
    EXPECT_EQ(joined.cells.size(), 10u);
    EXPECT_EQ(joined.region, d);
}

TEST(Mesh, CellComplexKeepsTheSeparatingFaces)
{
    const mesh m(box({{"t", interval(0.0, 1.0)}, {"x", interval(0.0, 2.0)}}), 2, true);
    // t is cut plainly (2 parts); x with its shared face (3 pieces).
    ASSERT_EQ(m.cells.size(), 6u);
    // x is cut into [0, 1], the point 1 and [1, 2], so the separating face sits between its two
    // neighbours in the order.
    EXPECT_EQ(m.cells[1], box({{"t", interval(0.0, 0.5)}, {"x", interval(1.0)}}));
    EXPECT_EQ(m.compteur(2), 4);
    EXPECT_EQ(m.compteur(1), 2);

    const mesh square(box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0, 1.0)}}), 2, false);
    // With both variables cut this way there are 3 * 3 pieces: 4 squares, 4 edges and 1 vertex.
    EXPECT_EQ(square.cells.size(), 9u);
    EXPECT_EQ(square.compteur(2), 4);
    EXPECT_EQ(square.compteur(1), 4);
    EXPECT_EQ(square.compteur(0), 1);
}

TEST(Mesh, Listing)
{
    const mesh m(box({{"x", interval(0.0, 1.0)}}), 2);
    EXPECT_EQ(captured_stdout([&] { m.out(); }), "x[0, 0.5]\nx[0.5, 1]\n");
    EXPECT_EQ(captured_stdout([] { mesh().out(); }), "");
}

TEST(GridCells, VisitsTheCellsOfTheMeshInOrder)
{
    // Covers a point variable in the middle, at the end and alone, along with bounds that are not
    // exact in binary.
    const std::vector<domain> boxes = {
        box({{"u", interval(0.0, 0.012)}, {"x", interval(0.028, 0.056)}}),
        box({{"a", interval(-1.0, 1.0)}, {"b", interval(2.0)}, {"c", interval(0.1, 0.3)}}),
        box({{"x", interval(0.0, 1.0)}, {"y", interval(3.0)}}),
        box({{"y", interval(3.0)}}),
    };
    for (const domain& b : boxes)
        for (int n : {-1, 0, 1, 3, 4}) {
            std::vector<domain> visited;
            grid_cells(b, n).for_each([&](const domain& cell) { visited.push_back(cell); });
            // Cells compare by exact bounds, so both sides must compute the grid points with the
            // same arithmetic; a formula differing in the last bit would fail here.
            EXPECT_EQ(visited, mesh(b, n).cells) << n;
        }
}

} // namespace
