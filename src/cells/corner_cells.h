// The cells of the adaptive relaxation and the coefficients of their corner
// columns.
//
// A cell K = X_K x U_K of the occupation measure mu, X_K a box of the n
// states, has one column per corner: w_c = integral over K of l_c dmu, with
// l_c the product of the linear interpolation weights of the corner's ends
// (non-negative, summing to 1). For any smooth integrand g,
//   integral over K of g dmu = sum_c (g(corner_c) + e) w_c,
// for some e in E(K) = sum over the axes a of -1/2 [0, h_a^2/4] g_aa(K),
// the error of multilinear interpolation enclosed over the cell. So the
// interval g(corner_c) + E(K) holds the coefficient of column w_c: a band of
// width O(h^2). Where g is affine in u, the error is affine in u too,
//   e = sum_b l_b(u) e_b(x),  e_b in E_b = sum over the states a of
//       -1/2 [0, h_a^2/4] g_aa(X_K, u_b),
// so that column w_c takes the band E_b of its own u-corner, far narrower
// than the band over all of U_K. A cell X_J of the terminal measure nu has
// a column per corner of X_J, with the bands of the states.
//
// Corners are numbered by bits: bit k for the upper end of state k, bit n
// (mu only) for the upper end of u.
#ifndef OCCLP_CORNER_CELLS_H
#define OCCLP_CORNER_CELLS_H

#include <string>
#include <vector>

#include "occlp/cells/chebyshev_series.h"
#include "occlp/interval/interval.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct mu_cell {
    std::vector<interval> x; // one side per state
    interval u;
};

struct nu_cell {
    std::vector<interval> x;
};

// The coefficients of one integrand on one cell: at each corner the value
// plus the band; and the widths of the band's parts along each axis (the
// states, then u for mu; the largest of the corners'), which the
// indicators weigh.
struct corner_values {
    std::vector<interval> at;
    std::vector<double> band;
};

// The Chebyshev tables over a box of the states and at its 2^n corners,
// shared by the test functions (up to the degree the coefficients were made
// for).
struct chebyshev_points {
    expansion_point centre;
    std::vector<expansion_point> at_corners;
};

// The problem's data on a cell of mu, evaluated once and read by the
// coefficients of every test function.
struct cell_data {
    mu_cell cell;
    chebyshev_points tables; // the corners' to first derivatives
    std::vector<std::vector<interval>> dynamics_at;   // [corner of K][k]: f_k there
    // The boxes the bands are taken over: (X_K, u_b) for each u-corner b
    // when f is affine in u, (X_K, U_K) otherwise.
    struct slice {
        std::vector<interval> f;                   // f_k
        std::vector<std::vector<interval>> f_x;    // [k][a]: d f_k / d x_a
        std::vector<std::vector<interval>> f_xx;   // [k][a]: d2 f_k / d x_a2
        std::vector<interval> f_uu;                // d2 f_k / du2 (not affine)
    };
    std::vector<slice> slices;
};

// The same for a cell of nu: the tables, the corners' to values.
struct terminal_data {
    nu_cell cell;
    chebyshev_points tables;
};

// What the corner coefficients read: the problem's expressions and their
// derivatives, built once.
class corner_coefficients {
public:
    // `degree`: of the test functions whose tables cells keep.
    explicit corner_coefficients(const control_problem& P, int degree = 0);

    int dimension() const { return n_; }
    int mu_corners() const { return 2 << n_; }
    int nu_corners() const { return 1 << n_; }
    // Whether some integrand is not affine in u: only then do cells cut u.
    bool curved_in_control() const { return curved_in_control_; }

    cell_data data(const mu_cell& K) const;
    terminal_data data(const nu_cell& J) const;

    // On mu: the running cost l, and grad phi . f for a test function.
    // Where a corner's coefficient is not finite, every corner takes the
    // integrand's range over the cell; std::invalid_argument, naming the
    // cell, when that range is not finite either.
    corner_values running_cost(const mu_cell& K) const;
    corner_values liouville(const cell_data& K, const chebyshev_series& phi) const;
    // On nu: the terminal cost m, and phi.
    corner_values terminal_cost(const nu_cell& J) const;
    corner_values terminal_value(const terminal_data& J, const chebyshev_series& phi) const;

private:
    std::string where(const std::vector<interval>& x) const;
    std::string where(const mu_cell& K) const;
    domain box(const std::vector<interval>& x, const interval& u) const;
    domain box(const std::vector<interval>& x) const;
    std::vector<interval> corner_point(const std::vector<interval>& x, int corner) const;
    chebyshev_points tables(const std::vector<interval>& x, int order_at_corners) const;

    const control_problem& P_;
    int n_, degree_;
    std::vector<interval> state_box_; // X, the test functions' box
    std::vector<multi_index> first_, second_, third_; // e_k; e_k + e_a; e_k + 2 e_a, for k, a < n (row-major)
    std::vector<expression> f_, f_uu_;
    std::vector<std::vector<expression>> f_x_, f_xx_; // [k][a]
    expression l_, l_uu_, m_;
    std::vector<expression> l_xx_, m_xx_; // [a]
    bool f_affine_in_u_, l_affine_in_u_;
    bool curved_in_control_;
};

} // namespace occlp

#endif
