// The turnpike example: minimise the integral of x + u over t in [0, 2]
// under x' = 1 + x (1 - u), u in [0, 3], x in [0, 7], x(0) = 0. Its optimal
// cost is 9 - 8 ln 2.
#ifndef OCCLP_TURNPIKE_PROBLEM_H
#define OCCLP_TURNPIKE_PROBLEM_H

#include "occlp/problem/control_problem.h"

namespace occlp {

// 9 - 8 ln 2.
double turnpike_optimal_cost();
// The example as a control problem.
control_problem turnpike_control_problem();

} // namespace occlp

#endif
