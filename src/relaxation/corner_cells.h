// The cells of the adaptive relaxation and the coefficients of their corner
// columns.
//
// A cell K = [x0, x1] x [u0, u1] of the occupation measure mu has one column
// per corner: w_ab = integral over K of la(x) lb(u) dmu, with la, lb the
// linear interpolation weights (non-negative, summing to 1). For any smooth
// integrand g,
//   integral over K of g dmu = sum_ab (g(x_a, u_b) + e) w_ab,
// for some e in E(K) = -1/2 [0, hx^2/4] g_xx(K) - 1/2 [0, hu^2/4] g_uu(K),
// the error of bilinear interpolation enclosed over the cell. So the
// interval g(x_a, u_b) + E(K) holds the coefficient of column w_ab: a band
// of width O(h^2). Where g is affine in u, the error is affine in u too,
//   e = sum_b lb(u) e_b(x),  e_b in E_b = -1/2 [0, hx^2/4] g_xx(X_K, u_b),
// so that column w_ab takes the band E_b of its own u-corner, far narrower
// than the band over all of U. A cell [x0, x1] of the terminal measure nu
// has two columns, with the one-dimensional band.
#ifndef OCCLP_CORNER_CELLS_H
#define OCCLP_CORNER_CELLS_H

#include <array>
#include <string>
#include <vector>

#include "chebyshev_series.h"
#include "control_problem.h"
#include "interval.h"

struct mu_cell {
    interval x, u;
};

struct nu_cell {
    interval x;
};

// The coefficients of one integrand on one cell: at each corner, in the
// order (x0, u0), (x1, u0), (x0, u1), (x1, u1) (nu: x0, x1), the value
// plus the band; and the widths of the band's parts along x and along u
// (the larger of the corners'), which the indicators weigh.
struct corner_values {
    std::array<interval, 4> at; // nu cells use the first two
    double band_x = 0.0, band_u = 0.0;
};

// A test function phi of the state, with the series of all its
// derivatives: enclosures over a cell come from its Taylor expansion at the
// cell's midpoint, whose coefficients are point values. (Clenshaw's
// recurrence over an interval sums large terms that cancel: for T_20 on a
// cell of width 0.03 it encloses phi''' a hundred times too wide.)
class test_function {
public:
    explicit test_function(chebyshev_series phi);

    const chebyshev_series& series() const { return derivatives_.front(); }
    // phi^(k) at the point x, k = 0 ... 3.
    interval at(int k, double x) const;
    // phi, phi', phi'', phi''' over x.
    std::array<interval, 4> over(const interval& x) const;

private:
    std::vector<chebyshev_series> derivatives_; // orders 0 ... degree
};

// What the corner coefficients read: the problem's expressions and their
// derivatives, built once.
class corner_coefficients {
public:
    explicit corner_coefficients(const control_problem& P);

    // Whether some integrand is not affine in u: only then do cells cut u.
    bool curved_in_control() const { return curved_in_control_; }

    // On mu: the running cost l, and phi'(x) f(x, u) for a test function.
    // Where a corner's coefficient is not finite, every corner takes the
    // integrand's range over the cell; std::invalid_argument, naming the
    // cell, when that range is not finite either.
    corner_values running_cost(const mu_cell& K) const;
    corner_values liouville(const mu_cell& K, const test_function& phi) const;
    // On nu: the terminal cost m, and phi(x).
    corner_values terminal_cost(const nu_cell& J) const;
    corner_values terminal_value(const nu_cell& J, const test_function& phi) const;

private:
    std::string where(const mu_cell& K) const;
    domain point(double x, double u) const;
    domain box(const interval& x, const interval& u) const;
    // The bands of the four corners of K for an integrand whose second
    // derivatives over a box are `along_x` and `along_u`; per u-corner when
    // the integrand is affine in u.
    template <class SecondX, class SecondU>
    corner_values bands(const mu_cell& K, bool affine_in_u, SecondX along_x, SecondU along_u) const;

    const control_problem& P_;
    expression f_, f_x_, f_xx_, f_uu_, l_, l_xx_, l_uu_, m_, m_xx_;
    bool f_affine_in_u_, l_affine_in_u_;
    bool curved_in_control_;
};

#endif
