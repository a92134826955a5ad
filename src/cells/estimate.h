// The estimate stage: what refinement can still gain on each cell, read
// from a solve.
//
// A cell's indicator is its columns' values times the widths of their
// coefficients weighted by the row duals (and the cost's width): what its
// interpolation error can still cost. Their sum estimates the gap that
// refinement can close. A cell is competitive when some column's reduced
// cost is below that weighted width: its band could make it take mass.
#ifndef OCCLP_ESTIMATE_H
#define OCCLP_ESTIMATE_H

#include <vector>

#include "occlp/cells/cell_program.h"
#include "occlp/cells/warm_solver.h"

namespace occlp {

struct cell_assessment {
    double indicator = 0.0;
    bool competitive = false;
    // The axis to halve the cell along: among those that halving can still
    // split (u only where some integrand is curved in it), that of the
    // largest part of the bands weighted by the row duals; -1 for none.
    int axis = -1;
};

struct assessment {
    std::vector<cell_assessment> mu, nu; // in the program's order
    double estimated_gap = 0.0;          // the sum of the indicators
};

assessment assess(const cell_program& program, const lp_solution& solution);

} // namespace occlp

#endif
