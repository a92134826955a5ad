// The turnpike example: minimise the integral of x + u over t in [0, 2]
// under x' = 1 + x (1 - u), u in [0, 3], x in [0, 7], x(0) = 0. Its optimal
// cost is 9 - 8 ln 2.
#ifndef OCCLP_TURNPIKE_H
#define OCCLP_TURNPIKE_H

#include <memory>

#include "control_problem.h"
#include "grid_relaxation.h"
#include "vinter.h"

// The example's problem on grids of n parts, with its columns and objective;
// the control and state intervals [0, 3] and [0, 7] may be changed.
std::unique_ptr<vinter> make_turnpike(int n, double control_upper = 3.0, double state_upper = 7.0);
// Its rows are append_grid_rows (grid_relaxation.h).
// 9 - 8 ln 2.
double turnpike_optimal_cost();
// The example as a control problem, for the adaptive relaxation.
control_problem turnpike_control_problem();

#endif
