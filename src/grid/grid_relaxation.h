// The grid relaxation of a control problem: the occupation measure on an
// n x n grid of (u, x) cells, the terminal measure on n cells of the
// terminal box, and the rows of the example's schedule, built on the
// problem's own data (horizon, boxes, initial box).
#ifndef OCCLP_GRID_RELAXATION_H
#define OCCLP_GRID_RELAXATION_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "occlp/grid/vinter.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The problem's program on grids of n parts, with its columns and objective.
// The problem is taken as it is (a point control box, say, is a valid grid):
// `check` it first where it comes from a user. Throws std::invalid_argument
// for a state or control not named "x" and "u", the names the rows read.
std::unique_ptr<vinter> make_grid_relaxation(const control_problem& problem, int n);

// One step of the rows, named for the benchmark that times it.
struct grid_step {
    std::string name;
    std::function<void(vinter&)> append;
};
// The rows, in their order: the two time rows, the Liouville pairs of 1 and
// of x^1 to x^5, and the three families of smooth steps.
std::vector<grid_step> grid_schedule();
// Appends every step of the schedule. Writes the test functions, their
// operators and the separators on standard output.
void append_grid_rows(vinter& problem);

} // namespace occlp

#endif
