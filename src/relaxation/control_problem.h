// control_problem: an optimal control problem of one state x and one
// control u, given as expressions over their names:
//   minimise    integral over [0, T] of l(x, u) dt + m(x(T))
//   subject to  x' = f(x, u),  x(t) in X,  u(t) in U,  x(0) in X0,  x(T) in XT.
// The relaxations take it as it is; `check` refuses what none can take.
#ifndef OCCLP_CONTROL_PROBLEM_H
#define OCCLP_CONTROL_PROBLEM_H

#include <optional>
#include <string>

#include "expression.h"
#include "interval.h"

struct control_problem {
    std::string name;
    std::string state = "x";
    std::string control = "u";
    expression dynamics;      // f
    expression running_cost;  // l
    expression terminal_cost; // m
    interval state_bounds;    // X
    interval control_bounds;  // U
    double horizon = 1.0;     // T
    interval initial_state;   // X0: a point or a box inside X
    interval terminal_bounds; // XT inside X; X itself when the end is free
    std::optional<double> known_optimal_cost;

    // Throws std::invalid_argument, with a message naming what is wrong, for
    // bounds that are empty, points or not finite, a horizon that is not
    // positive and finite, an initial or terminal box outside X, or an
    // expression reading a variable other than the state and the control.
    void check() const;
};

#endif
