// control_problem: an optimal control problem of states x_1 ... x_n and one
// control u, given as expressions over their names:
//   minimise    integral over [0, T] of l(x, u) dt + m(x(T))
//   subject to  x_k' = f_k(x, u),  x(t) in X,  u(t) in U,  x(0) in X0,
//               x(T) in XT,
// with X, X0 and XT boxes (a bound per state). The relaxations take it as it
// is; `check` refuses what none can take.
#ifndef OCCLP_CONTROL_PROBLEM_H
#define OCCLP_CONTROL_PROBLEM_H

#include <optional>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

// One state x_k: its name, its dynamics f_k and its side of the boxes.
struct state_variable {
    std::string name = "x";
    expression dynamics; // f_k
    interval bounds;     // of X
    interval initial;    // of X0: a point or an interval inside the bounds
    interval terminal;   // of XT inside the bounds; the bounds when the end is free
};

// A point of the box as messages name it: "u = 0, x = -1".
std::string point_text(const domain& point);

struct control_problem {
    std::string name;
    std::vector<state_variable> states;
    std::string control = "u";
    expression running_cost;  // l
    expression terminal_cost; // m
    interval control_bounds;  // U
    double horizon = 1.0;     // T
    std::optional<double> known_optimal_cost;

    int dimension() const { return static_cast<int>(states.size()); }

    // Throws std::invalid_argument, with a message naming what is wrong, for
    // no state, two variables of one name, bounds that are empty, points or
    // not finite, a horizon that is not positive and finite, an initial or
    // terminal box outside X, or an expression reading a variable other
    // than the states and the control.
    void check() const;

    // The state of a problem of one state; std::invalid_argument, saying
    // that `method` takes one state, for more.
    const state_variable& only_state(const std::string& method) const;
};

} // namespace occlp

#endif
