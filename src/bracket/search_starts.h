// Many starts for the search of a control: a local method from one start
// finds the optimum near it, and a symmetric start (the zero control of
// Brockett's integrator) may sit on a stationary point that misses the
// target. From every start here the collocation (direct_transcription.h)
// runs; the cheapest admissible controls are proved in turn, and a proved
// bound below the shooting search's replaces it.
#ifndef OCCLP_SEARCH_STARTS_H
#define OCCLP_SEARCH_STARTS_H

#include <optional>
#include <string>
#include <vector>

#include "occlp/bracket/upper_bound.h"

namespace occlp {

struct search_start {
    std::string name; // as the report says how the control was found
    std::vector<double> start;
    time_control control;
};

// The starts, in this order: the user's control, the control that the
// shooting search found, the guide's closed loop, constant controls at the
// lower bound, a quarter, the middle, three quarters and the upper bound of
// every control's range, and `random` seeded random controls (constant on
// 8 pieces). Each from the middle of the initial box (the user's and the
// search's from their own start), over the horizon (the middle of a free
// final time's range).
std::vector<search_start> search_starts(const control_problem& P, const control_guide& guide,
                                        const std::optional<found_control>& user, const found_control* searched,
                                        int random = 3);

// The collocation from every start until `until`, then the proof of its
// admissible controls, cheapest simulated first: `best` becomes the first
// proved one whose bound is lower than best's (or the first proved, when
// best is not), the seconds added to it. A control whose simulation leaves
// the state bounds, or whose proof's boxes do, is sought again with the
// states kept inside by 1e-7 of the bounds' widths, ten times more each
// time up to 1e-4. P is the problem as written, the search runs on its
// doubles inside.
void improve_by_collocation(const control_problem& P, const std::vector<search_start>& starts, deadline until,
                            upper_bound_result& best);

} // namespace occlp

#endif
