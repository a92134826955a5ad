// What the adaptive relaxation leaves for its users: the report of its
// bound, and the data of its picture.
#ifndef OCCLP_ADAPTIVE_REPORT_H
#define OCCLP_ADAPTIVE_REPORT_H

#include <iosfwd>
#include <string>
#include <vector>

#include "adaptive_relaxation.h"
#include "control_problem.h"
#include "upper_bound.h"

// "proved lower bound of the optimal cost: " and the bound with 12
// significant digits rounded toward -inf on the first line (the decimal
// shown is proved too), then the LP value, the estimated remaining gap, the
// rounds, columns and rows, why the refinement stopped, and the known
// optimal cost when the problem has one, with the gap to it. With an upper
// bound: "proved upper bound of the optimal cost: " and the bound with 12
// significant digits rounded toward +inf (or "none" and why), the bracket's
// relative width, the start and the control, its switching times exact.
void write_adaptive_report(std::ostream& out, const control_problem& P, const adaptive_result& result,
                           const upper_bound_result* upper = nullptr);
// The enclosures of the state of the upper bound's trajectory, one line
// "t0 t1 x_lower x_upper" per validated step (the a priori box over it).
void write_trajectory_data(const upper_bound_result& upper, const std::string& file);


// The data of the picture (plots/adaptive.gp), one line per entry:
// `cells_file`: "x0 x1 u0 u1 mass mean_control" for every cell of mu (with two
// states "x0 x1 y0 y1 u0 u1 mass mean_control": the sides of each state);
// `marginal_file`: "x0 x1 mass density below" for the x-marginal of mu on
// the common refinement of the cells' x-intervals (a cell's mass spread over
// its x-interval in proportion to length), "below" the mass up to x1. A file
// that cannot be opened is skipped and named on standard error.
void write_adaptive_picture_data(const adaptive_result& result, const std::string& cells_file,
                                 const std::string& marginal_file);

#endif
