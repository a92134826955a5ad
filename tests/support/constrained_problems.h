// Control problems with path, terminal and integral constraints or a
// discount, each with its optimal cost in closed form: the upper bound's
// test takes the light ones, its benchmark all.
#ifndef OCCLP_TEST_CONSTRAINED_PROBLEMS_H
#define OCCLP_TEST_CONSTRAINED_PROBLEMS_H

#include <cmath>
#include <string>
#include <vector>

#include "occlp/problem/control_problem.h"

namespace occlp {

struct state_spec {
    const char* name;
    const char* dynamics;
    interval bounds, initial, terminal;
};

// A problem of the states and controls given, the first control the
// problem's `control`.
inline control_problem built(const char* name, const std::vector<state_spec>& states,
                             const std::vector<control_variable>& controls, const char* l, const char* m, double T,
                             double known)
{
    control_problem P;
    P.name = name;
    for (const state_spec& s : states) {
        state_variable x;
        x.name = s.name;
        x.dynamics = expression(s.dynamics);
        x.bounds = s.bounds;
        x.initial = s.initial;
        x.terminal = s.terminal;
        P.states.push_back(x);
    }
    P.control = controls.front().name;
    P.control_bounds = controls.front().bounds;
    P.more_controls.assign(controls.begin() + 1, controls.end());
    P.running_cost = expression(l);
    P.terminal_cost = expression(m);
    P.horizon = T;
    P.known_optimal_cost = known;
    return P;
}

inline inequality_constraint at_least_zero(const char* name, const char* g) { return {name, g, expression(g)}; }

struct constrained_case {
    control_problem P;
    double within; // above the optimum, relative to 1 + |optimum|
    bool heavy;    // a minute or so: for the benchmark only
};

// Bryson and Denham's problem with the wall x <= 1/10 as a path
// constraint (x meets it at t = 0.3 and rests there until 0.7; 40/9).
inline control_problem bryson_denham_wall()
{
    control_problem P = built("bryson_denham_wall",
                              {{"x", "v", interval(-1.0, 1.0), interval(0.0), interval(0.0)},
                               {"v", "u", interval(-1.5, 1.5), interval(1.0), interval(-1.0)}},
                              {{"u", interval(-8.0, 8.0)}}, "u^2/2", "0", 1.0, 40.0 / 9.0);
    P.path_constraints = {at_least_zero("wall", "1/10-x")};
    return P;
}

// Rayleigh's problem with the mixed constraint u + x1/6 <= 0, binding on
// two arcs (44.8044449084; the control box does not bind).
inline control_problem rayleigh_mixed()
{
    control_problem P =
        built("rayleigh_mixed",
              {{"x1", "x2", interval(-10.0, 10.0), interval(-5.0), interval(-10.0, 10.0)},
               {"x2", "-x1+x2*(14/10-14/100*x2^2)+4*u", interval(-10.0, 10.0), interval(-5.0), interval(-10.0, 10.0)}},
              {{"u", interval(-6.0, 2.0)}}, "u^2+x1^2", "0", 4.5, 44.8044449084);
    P.path_constraints = {at_least_zero("mixed", "-(u+x1/6)")};
    return P;
}

// x' = u, cost x^2 + u^2 on [0, 1] from 1 under the mixed constraint
// u >= -x/2. The value P(t) x^2: P = tanh(1 - t) where that is at most 1/2
// (the constraint free), from t* = 1 - atanh(1/2) = 1 - ln(3)/2 on; before
// it u = -x/2 binds and P' = P - 5/4, so P(0) = 5/4 - 3/4 e^-t* =
// 5/4 - 3 sqrt(3) / (4 e).
inline control_problem lq_mixed()
{
    control_problem P =
        built("lq_mixed", {{"x", "u", interval(-0.5, 1.5), interval(1.0), interval(-0.5, 1.5)}},
              {{"u", interval(-2.0, 2.0)}}, "x^2+u^2", "0", 1.0, 1.25 - 3.0 * std::sqrt(3.0) / (4.0 * std::exp(1.0)));
    P.path_constraints = {at_least_zero("mixed", "u+x/2")};
    return P;
}

// A rocket without drag climbing as high as it can, T free in [0.5, 2]:
// h' = v, v' = u/m - 1, m' = -u/2, u in [0, 4], the fuel's bound m >= 0.6
// reached at t = 0.2 under full thrust and kept from there (the rocket then
// coasts to the top); the cost -h(T) = -0.41106001202583624781. Lifted, the
// same with q = 1/m: v' = u q - 1, q' = q^2 u / 2, q in [1, 1/0.6]. The
// fuel's bound is the double on its safe side, which keeps the closed form
// a lower bound.
inline control_problem goddard_rocket(bool lifted)
{
    const interval thrust(0.0, 4.0);
    control_problem P = lifted ? built("goddard_lifted",
                                       {{"h", "v", interval(-0.1, 0.6), interval(0.0), interval(-0.1, 0.6)},
                                        {"v", "u*q-1", interval(-0.5, 1.0), interval(0.0), interval(-0.5, 1.0)},
                                        {"q", "q^2*u/2", interval(1.0, std::nextafter(5.0 / 3.0, 0.0)), interval(1.0),
                                         interval(1.0, std::nextafter(5.0 / 3.0, 0.0))}},
                                       {{"u", thrust}}, "0", "-h", 2.0, -0.41106001202583624781)
                               : built("goddard",
                                       {{"h", "v", interval(-0.1, 0.6), interval(0.0), interval(-0.1, 0.6)},
                                        {"v", "u/m-1", interval(-0.5, 1.0), interval(0.0), interval(-0.5, 1.0)},
                                        {"m", "-u/2", interval(std::nextafter(0.6, 1.0), 1.0), interval(1.0),
                                         interval(std::nextafter(0.6, 1.0), 1.0)}},
                                       {{"u", thrust}}, "0", "-h", 2.0, -0.41106001202583624781);
    P.earliest_end = 0.5;
    return P;
}

// Zermelo's least time from (0, 0) to (3, 1) in the current y, the heading
// (a, b) in the unit disk (2.0349402674).
inline control_problem zermelo_disk()
{
    control_problem P = built("zermelo_disk",
                              {{"x", "a+y", interval(-1.0, 5.0), interval(0.0), interval(3.0)},
                               {"y", "b", interval(-2.0, 3.0), interval(0.0), interval(1.0)}},
                              {{"a", interval(-1.0, 1.0)}, {"b", interval(-1.0, 1.0)}}, "1", "0", 4.0, 2.0349402674);
    P.earliest_end = 1.0;
    P.path_constraints = {at_least_zero("heading", "1-a^2-b^2")};
    return P;
}

// The farthest x(1) in the current y, the heading in the unit disk: the
// costate (-1, t - 1) turns the heading from 45 degrees to 0 as (1, 1 - t)
// / |.|, and x(1) = the integral of sqrt(1 + s^2) over [0, 1] =
// (sqrt 2 + asinh 1) / 2.
inline control_problem current_disk()
{
    control_problem P = built("current_disk",
                              {{"x", "a+y", interval(-1.0, 3.0), interval(0.0), interval(-1.0, 3.0)},
                               {"y", "b", interval(-1.0, 2.0), interval(0.0), interval(-1.0, 2.0)}},
                              {{"a", interval(-1.0, 1.0)}, {"b", interval(-1.0, 1.0)}}, "0", "-x", 1.0,
                              -(std::sqrt(2.0) + std::asinh(1.0)) / 2);
    P.path_constraints = {at_least_zero("heading", "1-a^2-b^2")};
    return P;
}

// The largest x(1) under x' = u for an energy of at most 1: u = 1, -1.
inline control_problem energy_budget()
{
    control_problem P = built("energy_budget", {{"x", "u", interval(-3.0, 3.0), interval(0.0), interval(-3.0, 3.0)}},
                              {{"u", interval(-2.0, 2.0)}}, "0", "-x", 1.0, -1.0);
    P.integral_constraints = {{"energy", "u^2 <= 1", expression("u^2"), interval(1.0)}};
    return P;
}

// The least effort around the disk x^2 + y^2 >= 1/4 from (-1, 0) to
// (1, 0) in time 1: two tangents and an arc, (sqrt 3 + pi/6)^2.
inline control_problem obstacle_disk()
{
    control_problem P = built("obstacle_disk",
                              {{"x", "u", interval(-2.0, 2.0), interval(-1.0), interval(1.0)},
                               {"y", "v", interval(-2.0, 2.0), interval(0.0), interval(0.0)}},
                              {{"u", interval(-4.0, 4.0)}, {"v", interval(-4.0, 5.0)}}, "u^2+v^2", "0", 1.0,
                              std::pow(std::sqrt(3.0) + M_PI / 6, 2));
    P.path_constraints = {at_least_zero("disk", "x^2+y^2-1/4")};
    return P;
}

// The discounted LQ problem x' = u, cost e^(-t/2) (x^2 + u^2) from 1 on
// [0, inf): (sqrt 4.25 - 1/2) / 2.
inline control_problem discounted_lq()
{
    control_problem P = built("discounted_lq", {{"x", "u", interval(-0.5, 1.5), interval(1.0), interval(-0.5, 1.5)}},
                              {{"u", interval(-2.0, 2.0)}}, "x^2+u^2", "0", 1.0, (std::sqrt(4.25) - 0.5) / 2);
    P.discount = decimal_interval(interval(0.5));
    return P;
}

// x' = u from 0 at the cost of u^2 with x(1) >= 1/2: u = 1/2, 1/4.
inline control_problem terminal_reach()
{
    control_problem P = built("terminal_reach", {{"x", "u", interval(-0.5, 1.5), interval(0.0), interval(-0.5, 1.5)}},
                              {{"u", interval(-2.0, 2.0)}}, "u^2", "0", 1.0, 0.25);
    P.terminal_constraints = {at_least_zero("far", "x-1/2")};
    return P;
}

// The LQ steering x' = u, cost x^2 + u^2 from 1 (tanh 1) in units of s:
// boxes 4 s wide, the cost divided by s^2 (`inverse_square`, written
// exactly).
inline control_problem scaled_steering(const char* name, double s, const char* inverse_square)
{
    const std::string cost = std::string("(x^2+u^2)*") + inverse_square;
    return built(name, {{"x", "u", interval(-0.5 * s, 1.5 * s), interval(s), interval(-0.5 * s, 1.5 * s)}},
                 {{"u", interval(-2.0 * s, 2.0 * s)}}, cost.c_str(), "0", 1.0, std::tanh(1.0));
}

// Every case, with how near its bound should come.
inline std::vector<constrained_case> constrained_cases()
{
    return {
        {bryson_denham_wall(), 1e-5 / (1.0 + 40.0 / 9.0), false},
        {lq_mixed(), 1e-6, false},
        {current_disk(), 1e-5, false},
        {energy_budget(), 1e-5, false},
        {discounted_lq(), 1e-3, false},
        {terminal_reach(), 1e-6, false},
        // The search sees unit boxes whatever s: a control box of 2^-20,
        // one of +-8e6.
        {scaled_steering("narrow_steering", std::ldexp(1.0, -22), "17592186044416"), 1e-8, false},
        {scaled_steering("wide_steering", 4e6, "1/16000000000000"), 1e-8, false},
        {rayleigh_mixed(), 1e-4 / (1.0 + 44.8044449084), true},
        {zermelo_disk(), 1e-4 / (1.0 + 2.0349402674), false},
        {obstacle_disk(), 1e-5, true},
        // The fuel's bound binds from t = 0.2 on, the final time free.
        {goddard_rocket(true), 1e-5 / (1.0 + 0.41106001202583624781), false},
        {goddard_rocket(false), 1e-5 / (1.0 + 0.41106001202583624781), true},
    };
}

} // namespace occlp

#endif
