// The turnpike example's grid program (turnpike_problem.h has the example).
#ifndef OCCLP_TURNPIKE_H
#define OCCLP_TURNPIKE_H

#include <memory>

#include "occlp/grid/grid_relaxation.h"
#include "occlp/grid/vinter.h"
#include "occlp/problem/turnpike_problem.h"

namespace occlp {

// The example's problem on grids of n parts, with its columns and objective;
// the control and state intervals [0, 3] and [0, 7] may be changed.
std::unique_ptr<vinter> make_turnpike(int n, double control_upper = 3.0, double state_upper = 7.0);
// Its rows are append_grid_rows (grid_relaxation.h).

} // namespace occlp

#endif
