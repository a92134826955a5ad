// Why a run stopped, as its report says it: a report says only what was
// proved. A method that stops on its estimate of the gap has proved nothing
// by it; only a proved upper bound within the tolerance of the proved lower
// bound says that the run converged.
#ifndef OCCLP_STOP_REASON_H
#define OCCLP_STOP_REASON_H

#include <cmath>
#include <string>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"

namespace occlp {

// What the lower side's method says of its stop.
struct lower_side_stop {
    std::string reason;       // the method's own words
    bool by_estimate = false; // it stopped on its estimate of the gap
    double estimated_gap = NAN;
    double proved_bound = -HUGE_VAL;
    double tolerance = 0.0; // the run's
};

lower_side_stop stop_of(const adaptive_result& result);

// The proved bracket's width, relative to |upper| (absolute where the upper
// bound is 0), as the report gives it.
double bracket_width(double lower, double upper);

// "the run converged: ..." where the upper bound is proved and the bracket's width
// is within the tolerance (after the method's reason, unless that was its
// estimate); otherwise the method's reason, that its estimate is not
// proved, and what the upper side gave: no upper bound to compare, or a
// bracket wider than the tolerance. Without `upper`, the upper bound is
// still to be sought.
std::string stop_reason(const lower_side_stop& lower, const upper_bound_result* upper);

} // namespace occlp

#endif
