// The bang-bang control that a searched control stands for: the search's
// values a rounding away from a bound put on it, and the short ramps that
// stand for jumps between constant pieces made jumps, at the ramps'
// middles. At a fixed final time a fixed end is then met by moving the
// switching times (see control_proof.h), where offsets of a control that
// lies on its bounds have no room.
#ifndef OCCLP_BANG_BANG_H
#define OCCLP_BANG_BANG_H

#include <optional>
#include <vector>

#include "occlp/bracket/control_proof.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The control with values within 1e-9 of a bound's width put on it and
// every run of pieces that are not constant, together shorter than 1e-3 of
// [0, T], between two constant pieces of different values, replaced by a
// jump at its middle (on the grid of 2^-20); nothing where no such run is.
std::optional<time_control> bang_bang_of(const control_problem& P, const time_control& c);

// The proof of the control; where it fails for a fixed end at a fixed
// final time, the proof of its bang-bang control, `control` then that one.
proved_cost prove_as_bang_bang_where_needed(const control_problem& P, const std::vector<double>& start,
                                            time_control& control, deadline until);

} // namespace occlp

#endif
