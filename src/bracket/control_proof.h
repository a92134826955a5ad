// The proof of a control's cost: validated integration of the states and
// the running cost under a control in time, piece by piece, by the
// high-order (Lohner) integrator. Every step's a priori enclosure must lie in
// the state bounds, the control's range in its bounds, the final states in
// the terminal box; the proved cost is the sup of the accumulated cost plus
// the terminal cost, which bounds the optimal cost from above.
//
// A fixed end (a terminal point) is met by interval shooting: as many
// parameters as there are fixed components, each an offset added to one
// control over a stretch of time (or, for a bang-bang control and a free
// final time, a factor on the durations of a span of pieces), and a
// Krawczyk test on the map from the parameters to those components, its
// Jacobian enclosed by the integrator, proves that one parameter vector in
// a small box P makes the trajectory end on the target exactly. The bound
// is then the sup of the cost over all of P.
#ifndef OCCLP_CONTROL_PROOF_H
#define OCCLP_CONTROL_PROOF_H

#include <chrono>
#include <string>
#include <vector>

#include "occlp/bracket/time_control.h"
#include "occlp/interval/interval.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

using deadline = std::chrono::steady_clock::time_point;

// The states' enclosure over a span of time.
struct trajectory_box {
    double t0 = 0.0, t1 = 0.0;
    std::vector<interval> states;
};

// The shooting parameters: parameter i is added to control controls[i] on
// the pieces pieces[i] or, where stretches[i], multiplies their durations
// by 1 + itself (the final time moves with them) and those of the pieces
// shrinks[i] (as long in all) by 1 - itself: a switching time that moves
// at a fixed final time. The proof holds for one unknown vector of
// parameters in `offsets`.
struct control_offsets {
    std::vector<std::size_t> controls;
    std::vector<bool> stretches;
    std::vector<std::vector<std::size_t>> pieces, shrinks;
    std::vector<interval> offsets;

    bool empty() const { return controls.empty(); }
};

struct proved_cost {
    // The control proved: the one given, or its pieces split where a
    // switching time moves (the same control).
    time_control control;
    bool proved = false;
    double value = 0.0;  // the upper bound, when proved
    std::string why_not; // when not
    control_offsets shooting;
    // The control that the proof integrated at the middle of the shooting's
    // box: `control` with the pieces a parameter stretches 1 + q times as
    // long and those it shrinks 1 - q times, q the box's middle (the
    // switching times and a free final time moved there; no longer on the
    // grid of 2^-20); `control` itself where nothing stretches. Its cost is
    // within the bound; the steps' times below are its own.
    time_control at_middle;
    std::vector<trajectory_box> over_steps;
};

// The cost of the control from `start` (a point of the initial box),
// proved; with fixed ends, of the control plus an offset vector that meets
// them, found and proved by shooting. Not proved, with the reason, when a
// condition fails, the integration fails, or the deadline passes.
proved_cost prove_control_cost(const control_problem& P, const std::vector<double>& start, const time_control& control,
                               deadline until = deadline::max());

} // namespace occlp

#endif
