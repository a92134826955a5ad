// The other side of the bracket: the cost of one admissible control, proved
// by validated integration, bounds the optimal cost from above.
//
// The control is constant on pieces of time. It is guessed from the adaptive
// relaxation's occupation measure (for one state, an optimal trajectory is
// monotone: the measure's x-marginal is the time spent at each x, its mean
// control there the control), merged into a few pieces, and refined by
// simulation; only the last step, the proof, is rigorous.
#ifndef OCCLP_UPPER_BOUND_H
#define OCCLP_UPPER_BOUND_H

#include <chrono>
#include <string>
#include <vector>

#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/interval/interval.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// u = values[k] from times[k] to times[k + 1]; times[0] = 0 and
// times.back() = T. The switching times are multiples of 2^-20, so that
// they are exact both as doubles and as decimals.
struct piecewise_control {
    std::vector<double> times;
    std::vector<double> values;
};

// A start and a control, the guess that the proof is asked to take.
struct control_guess {
    double start = 0.0;
    piecewise_control control;
    double simulated_cost = 0.0; // not proved
};

// One enclosure of the state over a span of time.
struct state_enclosure {
    double t0, t1;
    interval x;
};

struct upper_bound_result {
    bool proved = false;
    double value = 0.0;  // the proved upper bound, when proved
    std::string why_not; // when not
    control_guess guess;
    // The enclosures of the state at the end of each validated step, and
    // over each step (its a priori box).
    std::vector<state_enclosure> at_steps, over_steps;
};

// The cost from `start` under the control, proved: the state and the
// accumulated running cost are integrated piece by piece by the high-order
// validated integrator; every step's a priori enclosure of the state must lie
// within the state bounds and the final one within the terminal box; the
// bound is the upper end of the cost plus the terminal cost over the final
// box, rounded up. Not proved, with the reason, otherwise.
// Past `deadline`, no further step is taken: not proved, and why.
using deadline = std::chrono::steady_clock::time_point;
upper_bound_result prove_control_cost(const control_problem& P, double start, const piecewise_control& control,
                                      deadline until = deadline::max());

// The control read from the relaxation's last solve and refined by
// simulation (see above).
// std::runtime_error past `until`.
control_guess guess_control(const control_problem& P, const adaptive_result& result, deadline until = deadline::max());

// The guess, then its proof. A fixed end (a point terminal box) is not tried:
// no enclosure of positive width lies in a point.
// Past `until`, the stage stops: not proved, and why.
upper_bound_result certified_upper_bound(const control_problem& P, const adaptive_result& result,
                                         deadline until = deadline::max());

// Rounds a time to the nearest multiple of 2^-20.
double switching_time(double t);
// The decimal of a double, exactly, without trailing zeros (at most 20
// digits after the point for a multiple of 2^-20).
std::string exact_decimal(double t);

} // namespace occlp

#endif
