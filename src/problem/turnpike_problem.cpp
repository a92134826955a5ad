/*
 * Fills a one-state control problem with the data of the turnpike example and its known cost.
 */
#include "occlp/problem/turnpike_problem.h"

#include <cmath>

#include "occlp/expression/expression.h"

namespace occlp {

// About 3.4548, computed in ordinary rounding, so not an enclosure.
double turnpike_optimal_cost() { return 9.0 - 8.0 * std::log(2.0); }

control_problem turnpike_control_problem()
{
    control_problem P;
    P.name = "turnpike";
    state_variable x;
    x.dynamics = expression("1+x*(1-u)");
    // A terminal box equal to the bounds leaves the end state free.
    x.bounds = x.terminal = interval(0.0, 7.0);
    x.initial = interval(0.0);
    P.states = {x};
    P.running_cost = expression("x+u"); // written without blanks, which the scanner would echo
    P.terminal_cost = expression("0");
    P.control_bounds = interval(0.0, 3.0);
    P.horizon = 2.0;
    P.known_optimal_cost = turnpike_optimal_cost();
    return P;
}

} // namespace occlp
