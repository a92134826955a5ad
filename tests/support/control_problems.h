// The one-state control problems of the relaxation tests, built in one line.
#ifndef OCCLP_TEST_CONTROL_PROBLEMS_H
#define OCCLP_TEST_CONTROL_PROBLEMS_H

#include <cmath>
#include <optional>

#include "occlp/problem/control_problem.h"

namespace occlp {

// Minimise the integral of l over [0, T] plus m(x(T)) under x' = f, x in X,
// u in U, x(0) in X0, x(T) in XT; `known` its optimal cost, if known.
inline control_problem problem(const char* name, const char* f, const char* l, const char* m, decimal_interval X,
                               decimal_interval U, double T, decimal_interval X0, decimal_interval XT,
                               std::optional<double> known = std::nullopt)
{
    control_problem P;
    P.name = name;
    state_variable x;
    x.dynamics = expression(f);
    x.bounds = X;
    x.initial = X0;
    x.terminal = XT;
    P.states = {x};
    P.running_cost = expression(l);
    P.terminal_cost = expression(m);
    P.control_bounds = U;
    P.horizon = T;
    P.known_optimal_cost = known;
    return P;
}

// A state and its rate: x' = v, v' = u, on X and V, with the starts and
// ends given (the rate named `rate`).
inline control_problem position_and_rate(const char* name, const char* rate, const char* l, const char* m,
                                         decimal_interval X, decimal_interval V, decimal_interval U, double T,
                                         decimal_interval x0, decimal_interval v0, decimal_interval xT,
                                         decimal_interval vT, std::optional<double> known = std::nullopt)
{
    control_problem P = problem(name, rate, l, m, X, U, T, x0, xT, known);
    state_variable v;
    v.name = rate;
    v.dynamics = expression("u");
    v.bounds = V;
    v.initial = v0;
    v.terminal = vT;
    P.states.push_back(v);
    return P;
}

// The steering problems x' = u on X = [-0.5, 1.5], U = [-2, 2].
inline control_problem steering(const char* l, const char* m, interval X0, interval XT, double T,
                                std::optional<double> known = std::nullopt)
{
    return problem("steering", "u", l, m, interval(-0.5, 1.5), interval(-2.0, 2.0), T, X0, XT, known);
}

// x' = u, cost x^2 + u^2 on [0, 1] from x = 1, free end: the Riccati
// solution p(t) = tanh(1 - t), optimum tanh 1.
inline control_problem tanh_steering()
{
    return problem("tanh", "u", "x^2 + u^2", "0", interval(-1.5, 1.5), interval(-3.0, 3.0), 1.0, interval(1.0),
                   interval(-1.5, 1.5), std::tanh(1.0));
}

// x' = u from x = 1 to rest at 0 with |u| <= 1 in least time, the end free
// in [0, 3]: T = 1.
inline control_problem one_state_minimum_time()
{
    control_problem P = problem("minimum_time", "u", "1", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 3.0,
                                interval(1.0), interval(0.0), 1.0);
    P.earliest_end = 0.0;
    return P;
}

} // namespace occlp

#endif
