// moment_report: what a run of the moment method proved, as
// "output/bound.txt" and standard error give it, and the data of its
// picture, the proved lower bound W of the value function.
#ifndef OCCLP_MOMENT_REPORT_H
#define OCCLP_MOMENT_REPORT_H

#include <iosfwd>
#include <string>

#include "occlp/moments/moment_method.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The proved lower bound first (as every method's report), then the SDP's
// value, the order and size, the proof's parts, the times, each order's
// figures and why the run stopped, in the words of `stopped_because` (which
// can weigh the upper bound).
void write_moment_report(std::ostream& out, const control_problem& P, const moment_result& result,
                         const std::string& stopped_because);

// W on a 101 x 101 grid, "a b W" a line and a blank line after each a:
// (t, x) over [0, T] x X for one state; (x, y) at t = 0 over the first two
// states' bounds for more, the others at the middle of their initial box.
// Nothing where no bound was proved.
void write_value_function_data(const control_problem& P, const moment_result& result, const std::string& file);

} // namespace occlp

#endif
