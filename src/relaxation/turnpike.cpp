#include "turnpike.h"

#include <cmath>

#include "expression.h"

std::unique_ptr<vinter> make_turnpike(int n, double control_upper, double state_upper)
{
    control_problem example = turnpike_control_problem();
    example.control_bounds = interval(0.0, control_upper);
    example.states[0].bounds = example.states[0].terminal = interval(0.0, state_upper);
    // The cost as the program has always parsed it: the scanner copies its
    // two blanks to standard output, where they begin the run's listing.
    example.running_cost = expression("x + u");
    return make_grid_relaxation(example, n);
}

double turnpike_optimal_cost() { return 9.0 - 8.0 * std::log(2.0); }

control_problem turnpike_control_problem()
{
    control_problem P;
    P.name = "turnpike";
    state_variable x;
    x.dynamics = expression("1+x*(1-u)");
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
