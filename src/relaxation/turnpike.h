// The turnpike example: minimise the integral of x + u over t in [0, 2]
// under x' = 1 + x (1 - u), u in [0, 3], x in [0, 7], x(0) = 0. Its optimal
// cost is 9 - 8 ln 2.
#ifndef OCCLP_TURNPIKE_H
#define OCCLP_TURNPIKE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control_problem.h"
#include "vinter.h"

// The example's problem on grids of n parts, with its columns and objective;
// the control and state intervals [0, 3] and [0, 7] may be changed.
std::unique_ptr<vinter> make_turnpike(int n, double control_upper = 3.0, double state_upper = 7.0);
// One step of the example's rows, named for the benchmark that times it.
struct turnpike_step {
    std::string name;
    std::function<void(vinter&)> append;
};
// The example's rows, in their order: the two time rows, the Liouville pairs
// of 1 and of x^1 to x^5, and the three families of smooth steps.
std::vector<turnpike_step> turnpike_schedule();
// Appends every step of the schedule. Writes the test functions, their
// operators and the separators on standard output.
void append_turnpike_rows(vinter& problem);
// 9 - 8 ln 2.
double turnpike_optimal_cost();
// The example as a control problem, for the adaptive relaxation.
control_problem turnpike_control_problem();

#endif
