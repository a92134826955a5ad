// chebyshev_series: a polynomial of the variables x_1 ... x_n on a box
// [a_1, b_1] x ... x [a_n, b_n], held as
//   sum over multi-indices alpha of c_alpha T_alpha_1(s_1) ... T_alpha_n(s_n),
//   s_k = (2 x_k - a_k - b_k) / (b_k - a_k),
// with interval coefficients, so that a combination or a derivative computed
// in interval arithmetic still encloses the exact polynomial. The test
// functions of the adaptive relaxation; a combination of them is one series,
// whose enclosures are far narrower than the sum of its parts'.
//
// Enclosures come from the Taylor expansion at a point, whose coefficients
// are point values: over a box, the first term plus the others bounded by
// their magnitudes. (Clenshaw's recurrence run over an interval sums large
// terms that cancel: for T_20 on a cell of width 0.03 it encloses the third
// derivative a hundred times too wide.)
#ifndef OCCLP_CHEBYSHEV_SERIES_H
#define OCCLP_CHEBYSHEV_SERIES_H

#include <map>
#include <vector>

#include "occlp/interval/interval.h"

namespace occlp {

using multi_index = std::vector<int>;

// The Taylor coefficients of a polynomial at a point m,
//   p(m + r) = sum over alpha of t_alpha r^alpha   (alpha_k <= order),
// and over the box m + [-rho, rho] when the expansion is whole.
class taylor_jet {
public:
    // d^beta p at m; beta_k <= order.
    interval at_centre(const multi_index& beta) const;
    // d^beta p over the box: beta! t_beta plus, for every alpha > beta,
    // |t_alpha| alpha! / (alpha - beta)! rho^(alpha - beta) either way.
    interval over_box(const multi_index& beta) const;
    // The same for several beta at once, in one pass over the coefficients.
    std::vector<interval> over_box_all(const std::vector<multi_index>& betas) const;

private:
    friend class chebyshev_series;
    std::size_t position(const multi_index& alpha) const;
    // The same in the scaled variables s_k, and back to the x_k.
    interval scaled_at_centre(const multi_index& beta) const;
    interval in_variables(const multi_index& beta, const interval& scaled) const;

    int variables_ = 0, order_ = 0, requested_ = 0; // order_: requested_, or the degree when lower
    // The coefficients are those of the powers of the scaled offsets
    // q_k = sigma_k r_k, sigma_k = 2 / (b_k - a_k): of the polynomials' own
    // size whatever the box's width (powers of sigma would overflow on a
    // side of width 1e-13 at degree 24); a derivative takes its sigma_k^beta_k
    // at the end.
    std::vector<interval> sigma_;
    std::vector<double> rho_; // scaled half-widths; zero at a point
    std::vector<interval> t_; // dense, alpha_1 varying fastest
};

// T_0 ... T_degree of one scaled variable on [a, b], expanded at a point m:
// at(i, j) the coefficient of q^j in T_i(s(m) + q), j <= order, with the
// offset q = sigma r scaled, sigma = 2 / (b - a). The same for
// every series on that side: a cell computes its tables once for all its
// test functions.
class chebyshev_table {
public:
    chebyshev_table(const interval& side, double m, int degree, int order);
    int degree() const { return degree_; }
    const interval& sigma() const { return sigma_; }
    const interval& at(int i, int j) const { return t_[static_cast<std::size_t>(i) * (order_ + 1) + j]; }

private:
    int degree_, order_;
    interval sigma_;
    std::vector<interval> t_;
};

// The tables of every variable at one point (a box's midpoint, or a corner),
// with the box's half-widths rho (0 at a corner).
struct expansion_point {
    std::vector<double> m, rho;
    int order = 0;
    bool whole = false; // to every order (over a box)
    std::vector<chebyshev_table> tables;

    // At the midpoint of x, to every order; tables up to `degree`.
    static expansion_point over(const std::vector<interval>& box, const std::vector<interval>& x, int degree);
    // At the point m, to `order`.
    static expansion_point at(const std::vector<interval>& box, const std::vector<double>& m, int degree, int order);
};

class chebyshev_series {
public:
    // The zero polynomial on the box (every side with lower < upper).
    explicit chebyshev_series(std::vector<interval> box);
    // T_alpha of the scaled variables.
    static chebyshev_series basis(std::vector<interval> box, const multi_index& alpha);
    // Every T_alpha with 1 <= |alpha| <= degree, by total degree and then
    // from the first variable's highest power down.
    static std::vector<multi_index> indices_of_degree(int variables, int degree);

    const std::vector<interval>& box() const { return box_; }
    int variables() const { return static_cast<int>(box_.size()); }
    // The highest total degree held (-1 for none).
    int degree() const;
    const std::map<multi_index, interval>& coefficients() const { return coefficients_; }

    // The expansion at m to `order` in each variable.
    taylor_jet expansion_at(const std::vector<double>& m, int order) const;
    // The whole expansion at the midpoint of x (a box or a point, which may
    // leave the series' box: T_k is a polynomial everywhere).
    taylor_jet expansion_over(const std::vector<interval>& x) const;
    // The expansion from tables computed beforehand (on the same box, to a
    // degree at least the series'; otherwise computed afresh).
    taylor_jet expansion(const expansion_point& p) const;
    // An enclosure of the polynomial over x.
    interval operator()(const std::vector<interval>& x) const;

    // this + y g, on the same box.
    chebyshev_series& add(const interval& y, const chebyshev_series& g);

private:
    int highest_power() const; // of any one variable

    std::vector<interval> box_;
    std::map<multi_index, interval> coefficients_;
};

} // namespace occlp

#endif
