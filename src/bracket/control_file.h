// The control file that a run writes (output/NAME_control.csv, see
// write_control_data), read back as a control to start the search from:
// a line "t0,t1,<controls>,<state>_lower,<state>_upper..." naming the
// problem's controls and states in its order, then a line per validated
// span from t = 0 on, each starting where the one before ended.
#ifndef OCCLP_CONTROL_FILE_H
#define OCCLP_CONTROL_FILE_H

#include <string>

#include "occlp/bracket/control_search.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The control through the spans' values at their starts (linear between
// them, the last span's value kept to its end), its times scaled to a fixed
// final time (a free one kept inside its range), clamped into the control
// bounds, from the middle of the first span's states (inside the initial
// box). Throws std::invalid_argument, with the line where it can, for a
// file that cannot be read or is not such a file for P.
found_control read_control_file(const control_problem& P, const std::string& path);

} // namespace occlp

#endif
