// The report of the adaptive relaxation's bracket: its proved lower bound,
// and the upper bound of a control read from it.
#ifndef OCCLP_ADAPTIVE_REPORT_H
#define OCCLP_ADAPTIVE_REPORT_H

#include <iosfwd>
#include <string>
#include <vector>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// "proved lower bound of the optimal cost: " and the bound with 12
// significant digits rounded toward -inf on the first line (the decimal
// shown is proved too), then the LP value, the estimated remaining gap, the
// rounds, columns and rows (and the round of the bound where it is not the
// last), why the run stopped (stop_reason.h: without `upper`, the upper
// bound is still to be sought; and, where the rows
// did not raise the bound above the least cost, that), and the known
// optimal cost when the problem has one, with the gap to it. With an upper
// bound: "proved upper bound of the optimal cost: " and the bound with 12
// significant digits rounded toward +inf (or "none" and why), the bracket's
// relative width, the start and the control, piece by piece, exactly.
void write_adaptive_report(std::ostream& out, const control_problem& P, const adaptive_result& result,
                           const upper_bound_result* upper = nullptr);
// The upper bound's lines alone, as write_adaptive_report ends: what a run
// adds once the lower bound is written (any method's lower bound).
void write_upper_bound_report(std::ostream& out, const control_problem& P, double lower_bound,
                              const upper_bound_result& upper);
// The control and the enclosure of the trajectory that proves the upper
// bound, as CSV: "t0,t1", the controls at t0, then each state's lower and
// upper end over the validated step from t0 to t1, one line per step.
void write_control_data(const control_problem& P, const upper_bound_result& upper, const std::string& file);

} // namespace occlp

#endif
