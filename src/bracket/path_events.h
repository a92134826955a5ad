// The times where a path changes regime: a control reaches or leaves a
// bound, a state reaches or leaves a bound of its box, a path constraint
// begins or ceases to bind, a free final time ends the path. A value function's kinks in time along the path are at
// such times (a state bound begins to bind, a bang-bang control switches),
// so a lower bound in slabs of time gains most by a cut there.
#ifndef OCCLP_PATH_EVENTS_H
#define OCCLP_PATH_EVENTS_H

#include <vector>

#include "occlp/bracket/control_search.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The regime changes of the found control's path, in time order, inside
// (0, T) and at least 1e-3 of T apart. A value within 1e-5 of its bound's
// width is on the bound (a constraint within a millionth of its range's
// width of 0 binds): a control's regime is read at the middle of each piece, a
// state's and a constraint's at the simulation's steps, a change put
// between two steps.
std::vector<double> regime_changes(const control_problem& P, const found_control& found);

} // namespace occlp

#endif
