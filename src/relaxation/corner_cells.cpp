#include "corner_cells.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// -1/2 [0, h^2/4] g'' (the interpolation error's part along one axis).
interval interpolation_error(const interval& side, const interval& second_derivative)
{
    const interval h = interval(side.sup()) - interval(side.inf());
    return interval(-0.5) * (interval(0.0, 1.0) * (sqr(h) / interval(4.0))) * second_derivative;
}

bool finite(const interval& x) { return !x.isEmpty() && std::isfinite(x.inf()) && std::isfinite(x.sup()); }

// Where a corner's coefficient is not finite (a second derivative unbounded
// on the cell, an integrand undefined at a corner), every corner takes the
// integrand's range over the cell, which holds its mean there too. Data not
// bounded on the cell are refused: the relaxation has no row for them.
void settle(corner_values& c, int corners, const std::function<interval()>& range, const std::string& what,
            const std::string& where)
{
    bool all_finite = true;
    for (int corner = 0; corner < corners; ++corner) all_finite = all_finite && finite(c.at[corner]);
    if (all_finite) return;
    const interval r = range();
    if (!finite(r))
        throw std::invalid_argument("the " + what + " is not defined and bounded on " + where +
                                    ": the relaxation needs data bounded on the whole box");
    for (int corner = 0; corner < corners; ++corner) c.at[corner] = r;
    c.band_x = r.width();
    c.band_u = 0.0;
}

std::string describe(const std::string& state, const interval& x)
{
    std::ostringstream text;
    text.precision(17);
    text << state << " in [" << x.inf() << ", " << x.sup() << "]";
    return text.str();
}

bool is_zero(const expression& e)
{
    return e.arbre.size() >= 1 && e.arbre.back().type == 'r' && e.arbre.back().valeur == 0.0;
}

} // namespace

test_function::test_function(chebyshev_series phi)
{
    derivatives_.push_back(std::move(phi));
    // Down to the constant, and at least to phi''' (zero series beyond the degree).
    while (derivatives_.back().degree() > 0 || derivatives_.size() < 4)
        derivatives_.push_back(derivatives_.back().derivative());
}

interval test_function::at(int k, double x) const { return derivatives_[k](interval(x)); }

std::array<interval, 4> test_function::over(const interval& x) const
{
    const double m = x.mid();
    std::array<interval, 4> result;
    if (x.isPoint()) {
        for (int k = 0; k < 4; ++k) result[k] = at(k, m);
        return result;
    }
    rounding_scope upward;
    // phi^(k)(m + r) = sum over j >= k of phi^(j)(m) r^(j - k) / (j - k)!,
    // |r| <= rho: the terms beyond the first bounded by their magnitudes.
    const double rho = std::fmax(x.sup() - m, m - x.inf());
    std::vector<interval> point(derivatives_.size());
    for (std::size_t j = 0; j < derivatives_.size(); ++j) point[j] = derivatives_[j](interval(m));
    for (int k = 0; k < 4; ++k) {
        interval spread(0.0), term_factor(1.0); // rho^(j - k) / (j - k)!
        for (std::size_t j = k + 1; j < point.size(); ++j) {
            term_factor = term_factor * interval(rho) / interval(static_cast<double>(j - k));
            spread = spread + interval(point[j].mag()) * term_factor;
        }
        result[k] = point[k] + interval(-spread.sup(), spread.sup());
    }
    return result;
}

corner_coefficients::corner_coefficients(const control_problem& P) : P_(P)
{
    f_ = P.dynamics;
    f_x_ = f_.derive(P.state);
    f_xx_ = f_x_.derive(P.state);
    f_uu_ = f_.derive(P.control).derive(P.control);
    l_ = P.running_cost;
    l_xx_ = l_.derive(P.state).derive(P.state);
    l_uu_ = l_.derive(P.control).derive(P.control);
    m_ = P.terminal_cost;
    m_xx_ = m_.derive(P.state).derive(P.state);
    f_affine_in_u_ = is_zero(f_uu_);
    l_affine_in_u_ = is_zero(l_uu_);
    curved_in_control_ = !(f_affine_in_u_ && l_affine_in_u_);
}

std::string corner_coefficients::where(const mu_cell& K) const
{
    return describe(P_.state, K.x) + ", " + describe(P_.control, K.u);
}

domain corner_coefficients::point(double x, double u) const { return box(interval(x), interval(u)); }

domain corner_coefficients::box(const interval& x, const interval& u) const
{
    domain b;
    b[P_.state] = x;
    b[P_.control] = u;
    return b;
}

template <class SecondX, class SecondU>
corner_values corner_coefficients::bands(const mu_cell& K, bool affine_in_u, SecondX along_x, SecondU along_u) const
{
    corner_values c;
    if (affine_in_u) {
        for (int b = 0; b < 2; ++b) {
            const interval band = interpolation_error(K.x, along_x(box(K.x, interval(b ? K.u.sup() : K.u.inf()))));
            c.at[2 * b] = c.at[2 * b + 1] = band;
            c.band_x = std::fmax(c.band_x, band.width());
        }
        return c;
    }
    const domain over = box(K.x, K.u);
    const interval band_x = interpolation_error(K.x, along_x(over)), band_u = interpolation_error(K.u, along_u(over));
    c.at.fill(band_x + band_u);
    c.band_x = band_x.width();
    c.band_u = band_u.width();
    return c;
}

corner_values corner_coefficients::running_cost(const mu_cell& K) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    corner_values c = bands(
        K, l_affine_in_u_, [&](const domain& over) { return l_xx_.Evalue(over); },
        [&](const domain& over) { return l_uu_.Evalue(over); });
    for (int corner = 0; corner < 4; ++corner) {
        const double x = corner & 1 ? K.x.sup() : K.x.inf(), u = corner & 2 ? K.u.sup() : K.u.inf();
        c.at[corner] = l_.Evalue(point(x, u)) + c.at[corner];
    }
    settle(
        c, 4, [&] { return l_.Evalue(box(K.x, K.u)); }, "running cost", where(K));
    return c;
}

corner_values corner_coefficients::liouville(const mu_cell& K, const test_function& phi) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    const std::array<interval, 4> p = phi.over(K.x);
    // (phi' f)'' in x, and in u.
    corner_values c = bands(
        K, f_affine_in_u_,
        [&](const domain& over) {
            return p[3] * f_.Evalue(over) + interval(2.0) * p[2] * f_x_.Evalue(over) + p[1] * f_xx_.Evalue(over);
        },
        [&](const domain& over) { return p[1] * f_uu_.Evalue(over); });
    const interval slope_at[2] = {phi.at(1, K.x.inf()), phi.at(1, K.x.sup())};
    for (int corner = 0; corner < 4; ++corner) {
        const double x = corner & 1 ? K.x.sup() : K.x.inf(), u = corner & 2 ? K.u.sup() : K.u.inf();
        c.at[corner] = slope_at[corner & 1] * f_.Evalue(point(x, u)) + c.at[corner];
    }
    settle(
        c, 4, [&] { return p[1] * f_.Evalue(box(K.x, K.u)); }, "dynamics", where(K));
    return c;
}

corner_values corner_coefficients::terminal_cost(const nu_cell& J) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    domain over;
    over[P_.state] = J.x;
    const interval band = interpolation_error(J.x, m_xx_.Evalue(over));
    corner_values c;
    c.band_x = band.width();
    for (int corner = 0; corner < 2; ++corner) {
        domain at;
        at[P_.state] = interval(corner ? J.x.sup() : J.x.inf());
        c.at[corner] = m_.Evalue(at) + band;
    }
    settle(
        c, 2, [&] { return m_.Evalue(over); }, "terminal cost", describe(P_.state, J.x));
    return c;
}

corner_values corner_coefficients::terminal_value(const nu_cell& J, const test_function& phi) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    const interval band = interpolation_error(J.x, phi.over(J.x)[2]);
    corner_values c;
    c.band_x = band.width();
    for (int corner = 0; corner < 2; ++corner) c.at[corner] = phi.at(0, corner ? J.x.sup() : J.x.inf()) + band;
    settle(
        c, 2, [&] { return phi.over(J.x)[0]; }, "test function", describe(P_.state, J.x));
    return c;
}
