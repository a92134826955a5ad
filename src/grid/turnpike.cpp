#include "occlp/grid/turnpike.h"

#include "occlp/expression/expression.h"

namespace occlp {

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

} // namespace occlp
