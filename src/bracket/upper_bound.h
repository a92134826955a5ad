// The other side of the bracket: the cost of one admissible control, proved
// by validated integration, bounds the optimal cost from above.
//
// The control is found by a direct transcription of the problem (see
// control_search.h), started from what a relaxation's solution says of the
// optimal control: the feedback read from a value function, or the mean
// control of the occupation measure. Only the last step, the proof (see
// control_proof.h), is rigorous.
#ifndef OCCLP_UPPER_BOUND_H
#define OCCLP_UPPER_BOUND_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "occlp/bracket/control_proof.h"
#include "occlp/bracket/control_search.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct upper_bound_result {
    bool proved = false;
    double value = 0.0;  // the proved upper bound, when proved
    std::string why_not; // when not
    found_control found; // the control tried, its start and simulated cost
    proved_cost proof;   // its proof, the enclosures and any shooting offsets
    double search_seconds = 0.0, proof_seconds = 0.0;
};

// The search, then the proof of its control; then collocation from many
// starts (see search_starts.h), the lowest proved bound kept; past `until`,
// not proved, and why. A problem the search or the proof cannot take is not
// proved either, with the reason: this never throws for a problem that
// check() accepts. `initial`, a control a run found, is where the searches
// start first.
upper_bound_result certified_upper_bound(const control_problem& P, const control_guide& guide = nullptr,
                                         deadline until = deadline::max(),
                                         const std::optional<found_control>& initial = std::nullopt);

// The feedback that a value function W(t, x) defines: the control that
// minimizes l + grad_x W . f at (t, x) (W's time derivative does not depend
// on it), found on a grid of the control box refined twice around its best
// point.
control_guide feedback_of(const control_problem& P, std::function<double(double, const std::vector<double>&)> W);

// For one state: the mean control of the adaptive relaxation's measure on
// the slice of x that holds the state.
control_guide guide_from_measure(const adaptive_result& result);

} // namespace occlp

#endif
