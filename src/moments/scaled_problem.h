// scaled_problem: a control problem in the coordinates the moment method
// works in, z = (tau, xi_1 ... xi_n, upsilon_1 ... upsilon_m), each of
// [-1, 1] over the horizon (the latest end where it is free) and the boxes
// of X and U:
//   t = T (tau + 1) / 2,  x_k = c_k + h_k xi_k,  u_j = c_j + h_j upsilon_j.
// In them the running cost and the dynamics per unit of tau are
//   l~ = T/2 l,   f~_k = T/2 f_k / h_k,
// so that the cost is the integral of l~ over tau in [-1, 1] plus m. On an
// infinite horizon the time is not scaled (T/2 is taken as 1) and no datum
// may read it. The
// data are polynomials with interval coefficients that enclose the exact
// ones (decimal constants, centres and half-widths that no double holds).
#ifndef OCCLP_SCALED_PROBLEM_H
#define OCCLP_SCALED_PROBLEM_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/moments/polynomial.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct scaled_problem {
    int states = 0;
    int controls = 0;
    int coordinates = 0; // 1 + states + controls
    polynomial running_cost;            // l~(z)
    std::vector<polynomial> dynamics;   // f~_k(z)
    polynomial terminal_cost;           // m(z), of the xi only
    // Where the trajectory starts and ends, per state, in xi: enclosures of
    // the scaled boxes X0 and XT (points where the box is one).
    std::vector<interval> initial, terminal;
    std::vector<bool> initial_fixed, terminal_fixed;
    double horizon = 1.0;
    // Where the final time is free: the earliest end in tau, enclosed.
    std::optional<interval> earliest_end;
    // The constraints beyond the boxes, each g~(z) >= 0 enclosed: on every
    // point of mu's support (path), of nu's (terminal, of tau and xi).
    std::vector<polynomial> path_constraints, terminal_constraints;
    // Integral budgets: the integral of integrand~ d mu (T/2 h, so that it is
    // the integral of h over [0, T]) is at most the budget.
    std::vector<polynomial> integrands;
    std::vector<interval> budgets;
    // The rate of an infinite horizon: mu is the discounted occupation
    // measure, of mass 1 / discount, in t itself (no tau), and there is no
    // nu. Empty: the horizon is finite.
    std::optional<interval> discount;
    // The largest proved error of the proxies that stand in for data that
    // are not polynomials (univariate_proxy.h); 0 where there are none.
    double proxy_error = 0.0;
    // The coordinates' indices.
    int time() const { return 0; }
    int state(int k) const { return 1 + k; }
    int control(int j) const { return 1 + states + j; }
};

// The scaled problem for the moment program of the order: polynomial data
// as they are, and in data that are not, each largest part that reads one
// variable replaced by its proxy of the highest degree that keeps a cost's
// degree within 2 order and the dynamics' within the order.
// std::invalid_argument naming a datum that no such proxy makes a
// polynomial (a function of two variables, cos(x u)) or that divides by
// zero (1/0).
// order_too_low where the order leaves no room for a datum's proxies.
scaled_problem scaled_problem_at_order(const control_problem& P, int order);

class order_too_low : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The problem that the SDP solves: every datum its coefficients' midpoints
// (the proxies' interpolants where there are some).
scaled_problem midpoint_problem(const scaled_problem& S);

// "" where the data's coefficients are within what CSDP takes; else, in
// words, how large they are (solver_reach.h).
std::string beyond_the_solver(const scaled_problem& S);

// The scaled value of x in the bounds, enclosed.
interval scaled_coordinate(double x, const interval& bounds);

} // namespace occlp

#endif
