// The search for a good control in time: a direct transcription of the
// problem (single shooting), its controls linear on K pieces of [0, T], the
// start inside the initial box and a free final time as further unknowns,
// solved by NLopt's SLSQP (sequential quadratic programming with the
// terminal conditions as constraints), K doubled while the cost still falls,
// then the pieces where a constraint on the states binds halved.
//
// Nothing here is proved: the states are simulated by the classical
// Runge-Kutta method in doubles and the gradients are central differences.
// The proof takes the control found and encloses what it does.
#ifndef OCCLP_CONTROL_SEARCH_H
#define OCCLP_CONTROL_SEARCH_H

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "occlp/bracket/time_control.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

using deadline = std::chrono::steady_clock::time_point;

// A first guess of the controls at a time, from a relaxation's solution
// (clamped into the bounds by the search).
using control_guide = std::function<std::vector<double>(double t, const std::vector<double>& x)>;

struct found_control {
    std::vector<double> start; // the states at t = 0, in the problem's order
    // Its times multiples of 2^-20; once proved, the control the proof
    // integrated (see proved_cost::at_middle), its switching times moved.
    time_control control;
    double simulated_cost = 0.0;
    // The largest miss of a terminal condition and of a state bound in the
    // simulation (0 when met).
    double terminal_miss = 0.0, bound_miss = 0.0;
    // The largest failure of a path, terminal or integral constraint, in
    // units of its range over the boxes (0 when all hold).
    double constraint_miss = 0.0;
    // Whether a control the search tried left the state bounds (and was
    // set aside for it): a bound the optimum may run along.
    bool left_bounds = false;
    int pieces = 0;
    std::string stopped_because;
};

struct search_options {
    int first_pieces = 8;
    int most_pieces = 64;
    // The pieces stop doubling when the cost falls by less than this,
    // relative to 1 + |cost|.
    double tolerance = 1e-9;
    // Then the pieces where a path constraint binds are halved, up to this
    // many pieces in all.
    int most_refined_pieces = 512;
    deadline until = deadline::max();
    // The state bounds as constraints at every step of the simulation,
    // the states kept inside by this share of the bounds' widths: where the
    // optimum runs along a bound, a penalty outside it lets the states pass
    // it a little. Without, the penalty alone.
    std::optional<double> bound_margin;
    // The path, terminal and integral constraints are kept at every step
    // (or at the end) by this share of their range over the boxes.
    double constraint_margin = 1e-8;
    // A control to start from in place of the guide's closed loop.
    std::optional<found_control> from;
};

// The best control found, from options.from when given, else from the
// guide's closed loop when there is one, from the middle of the control
// bounds otherwise. std::runtime_error past
// `until` before any control was found; std::invalid_argument for options
// of no piece.
found_control search_control(const control_problem& P, const control_guide& guide, const search_options& options);

// The states and the cost of a control from `start`, simulated (the same
// Runge-Kutta steps as the search, `steps` per piece): what a report or a
// picture may show of it, not a proof.
struct simulated_path {
    std::vector<double> times;
    std::vector<std::vector<double>> states;
    double cost = 0.0;
};
simulated_path simulate_control(const control_problem& P, const std::vector<double>& start, const time_control& control,
                                int steps = 8);

// The width of e's range over the boxes (the states' bounds, the
// controls', t in [0, T]): the unit a constraint on e is measured in, so
// that narrow and wide boxes weigh alike; 1 where that is not a positive
// finite number.
double range_width(const control_problem& P, const expression& e);

// The control's times on the grid of 2^-20, a free final time inside its
// range; pieces that the rounding empties are dropped.
time_control on_time_grid(const control_problem& P, const time_control& c);

} // namespace occlp

#endif
