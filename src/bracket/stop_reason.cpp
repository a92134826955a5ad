/*
 * Turns the lower side's stop and an optional upper bound into the report's sentence: stop_of
 * copies the stop, bracket_width measures the gap, and stop_reason claims convergence only from
 * two proved bounds.
 */
#include "occlp/bracket/stop_reason.h"

#include <sstream>

namespace occlp {

lower_side_stop stop_of(const adaptive_result& result)
{
    return {result.stopped_because, result.stopped_by_estimate, result.estimated_gap, result.proved_bound,
            result.tolerance};
}

double bracket_width(double lower, double upper)
{
    const double width = upper - lower;
    // Bounds 1.9 and 2 give 0.1 / 2 = 0.05; bounds -0.5 and 0 give 0.5, avoiding a division by
    // zero.
    return upper != 0.0 ? width / std::fabs(upper) : width;
}

std::string stop_reason(const lower_side_stop& lower, const upper_bound_result* upper)
{
    std::ostringstream text;
    // Rounds the printed numbers only; the comparison with the tolerance uses the full doubles.
    text.precision(3);
    const bool proved_upper = upper && upper->proved && std::isfinite(lower.proved_bound);
    // NAN is never printed: each use of the width requires proved_upper.
    const double width = proved_upper ? bracket_width(lower.proved_bound, upper->value) : NAN;
    const char* const apart = proved_upper && upper->value != 0.0 ? " apart relative to the upper" : " apart";
    if (proved_upper && width <= lower.tolerance) {
        if (!lower.by_estimate) text << lower.reason << "; ";
        text << "the run converged: the proved bounds are " << width << apart << ", within the tolerance "
             << lower.tolerance;
        return text.str();
    }
    if (lower.by_estimate)
        text << "the estimated gap " << lower.estimated_gap << " is not proved";
    else {
        text << lower.reason;
        // An estimate left at its NAN default is omitted.
        if (std::isfinite(lower.estimated_gap)) text << "; the estimated gap " << lower.estimated_gap << " is not proved";
    }
    // Null is tested first, since it makes proved_upper false too.
    if (!upper)
        text << "; the upper bound is sought next";
    else if (!proved_upper)
        text << "; no upper bound to compare";
    else
        text << "; the proved bounds are " << width << apart << ", more than the tolerance " << lower.tolerance;
    return text.str();
}

} // namespace occlp
