// control_problem: an optimal control problem of states x_1 ... x_n and
// controls u_1 ... u_m, given as expressions over their names and the time t:
//   minimise    integral over [0, T] of l(t, x, u) dt + m(T, x(T))
//   subject to  x_k' = f_k(t, x, u),  x(t) in X,  u(t) in U,  x(0) in X0,
//               x(T) in XT,
// with X, X0, XT and U boxes (a bound per state or control), and the final
// time T fixed or free in an interval. The boxes' ends are the decimals a
// file writes: relaxations take the doubles around them, a proved control
// keeps within the doubles inside them (decimal_interval). `check` refuses what no method can
// take; the grid and adaptive methods take one control, a fixed T and data
// that do not read t (`require_basic_form`).
#ifndef OCCLP_CONTROL_PROBLEM_H
#define OCCLP_CONTROL_PROBLEM_H

#include <optional>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

// One state x_k: its name, its dynamics f_k and its side of the boxes.
struct state_variable {
    std::string name = "x";
    expression dynamics;      // f_k
    decimal_interval bounds;  // of X
    decimal_interval initial; // of X0: a point or an interval inside the bounds
    decimal_interval terminal; // of XT inside the bounds; the bounds when the end is free
};

// A constraint g >= 0 that the problem keeps: a path constraint over t,
// the states and the controls at every time of [0, T], or a terminal one
// over the final time and state. `written` is the file's text ("u + x1/6
// <= 0"), `at_least_zero` its form g >= 0 (here -(u + x1/6)).
struct inequality_constraint {
    std::string name;
    std::string written;
    expression at_least_zero;
};

// A budget on an integral: the integral over [0, T] of `integrand` (over
// t, states and controls) is at most `budget`.
struct integral_constraint {
    std::string name;
    std::string written;
    expression integrand;
    decimal_interval budget;
};

// A control beyond the first: its name and bounds.
struct control_variable {
    std::string name;
    decimal_interval bounds;
};

// The name of the time in the data.
inline const std::string time_variable = "t";

// A point of the box as messages name it: "u = 0, x = -1".
std::string point_text(const domain& point);

struct control_problem {
    std::string name;
    std::vector<state_variable> states;
    std::string control = "u";
    expression running_cost;  // l
    expression terminal_cost; // m
    decimal_interval control_bounds; // U
    double horizon = 1.0;     // T, or the latest T where the final time is free
    // The controls after the first (`control`, `control_bounds`).
    std::vector<control_variable> more_controls;
    // A free final time: T in [earliest_end, horizon]. Empty: T = horizon.
    std::optional<double> earliest_end;
    // The horizon and the earliest end where a file writes decimals that no
    // double is: the doubles around them (`horizon` and `earliest_end` are
    // the nearest). Unset where those are exact.
    std::optional<interval> written_horizon, written_earliest_end;
    std::optional<double> known_optimal_cost;

    // Constraints beyond the boxes. Where `discount` is set the horizon is
    // infinite: the cost is the integral over [0, inf) of exp(-discount t)
    // times the running cost, with no terminal cost or set (`horizon` is
    // then unused).
    std::vector<inequality_constraint> path_constraints, terminal_constraints;
    std::vector<integral_constraint> integral_constraints;
    std::optional<decimal_interval> discount;
    bool has_constraints() const
    {
        return !path_constraints.empty() || !terminal_constraints.empty() || !integral_constraints.empty();
    }
    bool infinite_horizon() const { return discount.has_value(); }

    int dimension() const { return static_cast<int>(states.size()); }

    // T enclosed: the fixed final time, or the latest end of a free one.
    interval horizon_enclosure() const { return written_horizon.value_or(interval(horizon)); }
    // The earliest end of a free final time, enclosed.
    interval earliest_end_enclosure() const;

    // Throws std::invalid_argument, with a message naming what is wrong, for
    // no state, two variables of one name (or one named t), bounds that are
    // empty, points or not finite, a horizon that is not positive and finite,
    // an earliest end outside [0, horizon), an initial or terminal box
    // outside X, or an expression reading a variable other than the states,
    // the controls (not in the terminal cost) and the time; on an infinite
    // horizon, a discount that is not positive, data or constraints that
    // read the time, an end (terminal box, cost or constraint) or a budget.
    void check() const;

    // The same problem on doubles alone: each box the doubles inside it, a
    // point no double is its nearest double, the final times within their
    // decimals. What the search for a control works on: its controls keep
    // this problem's bounds, and a proof takes this problem as it is.
    control_problem on_doubles_inside() const;

    // Every control, the first first.
    std::vector<control_variable> controls() const;
    // Whether the dynamics or a cost read the time.
    bool reads_time() const;
    // What the problem has beyond one control, a fixed final time and data
    // that do not read the time, in words ("2 controls (u, v)"); empty when
    // nothing.
    std::string beyond_basic_form() const;
    // std::invalid_argument, naming the method and what it does not take,
    // where beyond_basic_form() is not empty.
    void require_basic_form(const std::string& method) const;

    // The state of a problem of one state; std::invalid_argument, saying
    // that `method` takes one state, for more.
    const state_variable& only_state(const std::string& method) const;
};

} // namespace occlp

#endif
