/*
 * Computes, for each corner of a cell, an interval holding the coefficient of that corner's
 * column: the integrand's value there plus a band for the error of linear interpolation. The
 * constructor derives the problem's expressions once; data() then evaluates the dynamics and the
 * Chebyshev tables for a cell, and liouville and terminal_value combine these with a test
 * function. The two costs are evaluated directly from their expressions. The four coefficient
 * methods end in settle, which replaces unbounded results by the integrand's range or throws.
 */
#include "occlp/cells/corner_cells.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace occlp {

namespace {

// -1/2 [0, h^2/4] g'' (the interpolation error's part along one axis).
interval interpolation_error(const interval& side, const interval& second_derivative)
{
    const interval h = interval(side.sup()) - interval(side.inf());
    // On a side of length h the error is -(x - lo)(hi - x) / 2 times g'', and the product lies in
    // [0, h^2/4]. With the side [0, 2] and g'' in [3, 5] this gives -0.5 * [0, 1] * [3, 5] =
    // [-2.5, 0]: the chord of a convex function lies above it.
    return interval(-0.5) * (interval(0.0, 1.0) * (sqr(h) / interval(4.0))) * second_derivative;
}

bool finite(const interval& x) { return !x.isEmpty() && std::isfinite(x.inf()) && std::isfinite(x.sup()); }

// Where a corner's coefficient is not finite (a second derivative unbounded
// on the cell, an integrand undefined at a corner), every corner takes the
// integrand's range over the cell, which holds its mean there too. Data not
// bounded on the cell are refused: the relaxation has no row for them.
void settle(corner_values& c, int states, const std::function<interval()>& range, const std::string& what,
            const std::string& where)
{
    // One corner that is not finite changes them all, since the mean of g is then held by the same
    // range whatever the weights of the corners. The range is a callback so that it is evaluated
    // just in that case.
    bool all_finite = true;
    for (const interval& v : c.at) all_finite = all_finite && finite(v);
    if (all_finite) return;
    const interval r = range();
    if (!finite(r))
        throw std::invalid_argument("the " + what + " is not defined and bounded on " + where +
                                    ": the relaxation needs data bounded on the whole box");
    for (interval& v : c.at) v = r;
    // The range's width weighs on the states (u stays whole when it can).
    std::fill(c.band.begin(), c.band.end(), 0.0);
    // The entry for u, when there is one, stays at the zero set above.
    for (int a = 0; a < states; ++a) c.band[a] = r.width();
}

// The value of data at a point of the box: empty there, the data are not
// defined at that point (sqrt of a negative), which the interval semantics
// would drop without a word over any cell around it.
interval defined_at(const interval& value, const std::string& what, const domain& point)
{
    // This must run before settle, which would take an empty value for an unbounded one and put
    // the range in its place.
    if (value.isEmpty()) {
        throw std::invalid_argument("the " + what + " is not defined at " + point_text(point) +
                                    ": the relaxation needs data defined on the whole box");
    }
    return value;
}

bool is_zero(const expression& e)
{
    // A false answer sends the caller to the general case, whose band in u still encloses the
    // error; a wrong true would drop that band.
    return e.arbre.size() >= 1 && is_exactly(e.arbre.back(), 0.0);
}

multi_index unit(int n, int k, int times = 1)
{
    multi_index alpha(static_cast<std::size_t>(n), 0);
    // unit(3, 1, 2) is (0, 2, 0).
    alpha[k] += times;
    return alpha;
}

multi_index unit_sum(int n, int k, int a, int times_a)
{
    multi_index alpha = unit(n, k);
    // Adding rather than assigning matters when a = k: unit_sum(2, 0, 0, 2) is (3, 0), the third
    // derivative in one variable, while unit_sum(2, 0, 1, 2) is (1, 2).
    alpha[a] += times_a;
    return alpha;
}

double end_of(const interval& side, bool upper) { return upper ? side.sup() : side.inf(); }

// The corner of the box x: bit k picks the upper end of side k.
std::vector<double> corner_of(const std::vector<interval>& x, int corner)
{
    std::vector<double> p;
    // Bits from x.size() up are ignored, so a corner number of mu can be passed as it is. With two
    // states, corner 5 (binary 101) takes the upper end of state 0 and the lower end of state 1;
    // bit 2 is left for u.
    for (std::size_t k = 0; k < x.size(); ++k) p.push_back(end_of(x[k], corner >> k & 1));
    return p;
}

} // namespace

// P_ is a reference, read later for the names of the variables, so the problem must outlive this
// object.
corner_coefficients::corner_coefficients(const control_problem& P, int degree)
    : P_(P), n_(P.dimension()), degree_(degree)
{
    for (const state_variable& x : P.states) state_box_.push_back(x.bounds);
    for (int k = 0; k < n_; ++k) {
        // The order of these pushes sets the places that liouville reads: the index k * n + a
        // stands for the pair (k, a).
        first_.push_back(unit(n_, k));
        for (int a = 0; a < n_; ++a) {
            second_.push_back(unit_sum(n_, k, a, 1));
            third_.push_back(unit_sum(n_, k, a, 2));
        }
    }
    f_affine_in_u_ = true;
    for (const state_variable& x : P.states) {
        expression f = x.dynamics; // derive() is not const
        f_.push_back(f);
        f_uu_.push_back(f.derive(P.control).derive(P.control));
        // A single component curved in u puts the whole of f in the general case, because the
        // slices are shared by all components.
        f_affine_in_u_ = f_affine_in_u_ && is_zero(f_uu_.back());
        f_x_.emplace_back();
        f_xx_.emplace_back();
        for (const state_variable& y : P.states) {
            f_x_.back().push_back(f.derive(y.name));
            // Second derivatives are taken twice in the same state. Mixed ones are not needed, as
            // the error of multilinear interpolation is enclosed axis by axis.
            f_xx_.back().push_back(f_x_.back().back().derive(y.name));
        }
    }
    l_ = P.running_cost;
    l_uu_ = l_.derive(P.control).derive(P.control);
    m_ = P.terminal_cost;
    for (const state_variable& y : P.states) {
        l_xx_.push_back(l_.derive(y.name).derive(y.name));
        m_xx_.push_back(m_.derive(y.name).derive(y.name));
    }
    l_affine_in_u_ = is_zero(l_uu_);
    curved_in_control_ = !(f_affine_in_u_ && l_affine_in_u_);
}

std::string corner_coefficients::where(const std::vector<interval>& x) const
{
    std::ostringstream text;
    // Seventeen significant digits tell any two doubles apart, so the message identifies the cell
    // exactly.
    text.precision(17);
    for (int k = 0; k < n_; ++k)
        text << (k ? ", " : "") << P_.states[k].name << " in [" << x[k].inf() << ", " << x[k].sup() << "]";
    return text.str();
}

std::string corner_coefficients::where(const mu_cell& K) const
{
    std::ostringstream text;
    text.precision(17);
    text << where(K.x) << ", " << P_.control << " in [" << K.u.inf() << ", " << K.u.sup() << "]";
    return text.str();
}

domain corner_coefficients::box(const std::vector<interval>& x) const
{
    domain b;
    for (int k = 0; k < n_; ++k) b[P_.states[k].name] = x[k];
    return b;
}

domain corner_coefficients::box(const std::vector<interval>& x, const interval& u) const
{
    domain b = box(x);
    b[P_.control] = u;
    return b;
}

std::vector<interval> corner_coefficients::corner_point(const std::vector<interval>& x, int corner) const
{
    std::vector<interval> p;
    // Point intervals, so that evaluating an expression at a corner still encloses its rounding
    // errors.
    for (const double end : corner_of(x, corner)) p.push_back(interval(end));
    return p;
}

chebyshev_points corner_coefficients::tables(const std::vector<interval>& x, int order_at_corners) const
{
    // The centre's expansion is whole and answers derivatives of any order; those at the corners
    // stop at the order asked for, which is cheaper.
    chebyshev_points t{expansion_point::over(state_box_, x, degree_), {}};
    for (int c = 0; c < nu_corners(); ++c)
        t.at_corners.push_back(expansion_point::at(state_box_, corner_of(x, c), degree_, order_at_corners));
    return t;
}

cell_data corner_coefficients::data(const mu_cell& K) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    cell_data d;
    d.cell = K;
    d.tables = tables(K.x, 1);
    for (int c = 0; c < mu_corners(); ++c) {
        // Bit n of the corner number picks the end of u, the lower bits those of the states.
        const domain at = box(corner_point(K.x, c), interval(end_of(K.u, c >> n_ & 1)));
        d.dynamics_at.emplace_back();
        for (const expression& f : f_) d.dynamics_at.back().push_back(defined_at(f.Evalue(at), "dynamics", at));
    }
    // When f is affine in u, slice b is the cell's face at the lower (0) or upper (1) end of u.
    // Otherwise one slice covers the whole of U_K.
    const int slices = f_affine_in_u_ ? 2 : 1;
    for (int b = 0; b < slices; ++b) {
        const domain over = box(K.x, f_affine_in_u_ ? interval(end_of(K.u, b)) : K.u);
        cell_data::slice s;
        for (int k = 0; k < n_; ++k) {
            s.f.push_back(f_[k].Evalue(over));
            s.f_x.emplace_back();
            s.f_xx.emplace_back();
            for (int a = 0; a < n_; ++a) {
                s.f_x.back().push_back(f_x_[k][a].Evalue(over));
                s.f_xx.back().push_back(f_xx_[k][a].Evalue(over));
            }
            // Left empty in the affine case; liouville tests this to decide whether a band in u is
            // due.
            if (!f_affine_in_u_) s.f_uu.push_back(f_uu_[k].Evalue(over));
        }
        d.slices.push_back(std::move(s));
    }
    return d;
}

corner_values corner_coefficients::running_cost(const mu_cell& K) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    corner_values c;
    c.at.assign(mu_corners(), interval(0.0));
    c.band.assign(n_ + 1, 0.0);
    const int slices = l_affine_in_u_ ? 2 : 1;
    for (int b = 0; b < slices; ++b) {
        const domain over = box(K.x, l_affine_in_u_ ? interval(end_of(K.u, b)) : K.u);
        interval band(0.0);
        for (int a = 0; a < n_; ++a) {
            const interval part = interpolation_error(K.x[a], l_xx_[a].Evalue(over));
            // In the affine case the two faces have different bands, and the indicator keeps the
            // wider. The entry for u needs no maximum, being set when there is just one slice.
            c.band[a] = std::fmax(c.band[a], part.width());
            band = band + part;
        }
        if (!l_affine_in_u_) {
            const interval part = interpolation_error(K.u, l_uu_.Evalue(over));
            c.band[n_] = part.width();
            band = band + part;
        }
        // c.at holds the bare band for now; the values are added in the next loop. In the affine
        // case a corner takes the band of the face it lies on.
        for (int corner = 0; corner < mu_corners(); ++corner)
            if (!l_affine_in_u_ || (corner >> n_ & 1) == b) c.at[corner] = band;
    }
    for (int corner = 0; corner < mu_corners(); ++corner) {
        const domain at = box(corner_point(K.x, corner), interval(end_of(K.u, corner >> n_ & 1)));
        c.at[corner] = defined_at(l_.Evalue(at), "running cost", at) + c.at[corner];
    }
    settle(c, n_, [&] { return l_.Evalue(box(K.x, K.u)); }, "running cost", where(K));
    return c;
}

// K must come from data() for the same problem. A phi of higher degree than the tables is still
// handled, since expansion then builds its own.
corner_values corner_coefficients::liouville(const cell_data& K, const chebyshev_series& phi) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    const int n = n_;
    const taylor_jet over = phi.expansion(K.tables.centre);
    // phi_k, phi_ka and phi_kaa over X_K.
    const std::vector<interval> d1 = over.over_box_all(first_), d2 = over.over_box_all(second_),
                                d3 = over.over_box_all(third_);
    corner_values c;
    c.at.assign(mu_corners(), interval(0.0));
    c.band.assign(n + 1, 0.0);
    for (std::size_t b = 0; b < K.slices.size(); ++b) {
        const cell_data::slice& s = K.slices[b];
        interval band(0.0);
        for (int a = 0; a < n; ++a) {
            // d2/dx_a2 of sum_k phi_k f_k.
            interval second(0.0);
            // The product rule for phi_k f_k: phi_kaa f_k + 2 phi_ka f_k,a + phi_k f_k,aa. For one
            // state, phi = x^2 and f = x it gives 0 + 2 * 2 * 1 + 0 = 4, the second derivative of
            // 2 x^2.
            for (int k = 0; k < n; ++k)
                second = second + d3[k * n + a] * s.f[k] + interval(2.0) * d2[k * n + a] * s.f_x[k][a] +
                         d1[k] * s.f_xx[k][a];
            const interval part = interpolation_error(K.cell.x[a], second);
            c.band[a] = std::fmax(c.band[a], part.width());
            band = band + part;
        }
        // phi does not depend on u, so f alone is differentiated in u.
        if (!s.f_uu.empty()) {
            interval second(0.0);
            for (int k = 0; k < n; ++k) second = second + d1[k] * s.f_uu[k];
            const interval part = interpolation_error(K.cell.u, second);
            c.band[n] = part.width();
            band = band + part;
        }
        for (int corner = 0; corner < mu_corners(); ++corner)
            if (K.slices.size() == 1 || (corner >> n & 1) == static_cast<int>(b)) c.at[corner] = band;
    }
    // The gradient of phi is the same at both ends of u, so one expansion serves two corners. With
    // two states, state corner 1 at the upper end of u is corner 1 | 4 = 5, the numbering used in
    // data().
    for (int state_corner = 0; state_corner < nu_corners(); ++state_corner) {
        const taylor_jet at = phi.expansion(K.tables.at_corners[state_corner]);
        std::vector<interval> gradient;
        for (int k = 0; k < n; ++k) gradient.push_back(at.at_centre(first_[k]));
        for (int upper_u = 0; upper_u < 2; ++upper_u) {
            const int corner = state_corner | upper_u << n;
            interval value(0.0);
            for (int k = 0; k < n; ++k) value = value + gradient[k] * K.dynamics_at[corner][k];
            c.at[corner] = value + c.at[corner];
        }
    }
    settle(
        c, n,
        [&] {
            // The fallback needs one range for the whole cell, so f is evaluated over all of U_K
            // even when the bands came from its two faces.
            const domain whole = box(K.cell.x, K.cell.u);
            interval range(0.0);
            for (int k = 0; k < n; ++k) range = range + d1[k] * f_[k].Evalue(whole);
            return range;
        },
        "dynamics", where(K.cell));
    return c;
}

corner_values corner_coefficients::terminal_cost(const nu_cell& J) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    const domain over = box(J.x);
    corner_values c;
    c.band.assign(n_, 0.0);
    interval band(0.0);
    // The measure nu has no control, so one band serves all the corners.
    for (int a = 0; a < n_; ++a) {
        const interval part = interpolation_error(J.x[a], m_xx_[a].Evalue(over));
        c.band[a] = part.width();
        band = band + part;
    }
    for (int corner = 0; corner < nu_corners(); ++corner) {
        const domain at = box(corner_point(J.x, corner));
        c.at.push_back(defined_at(m_.Evalue(at), "terminal cost", at) + band);
    }
    settle(c, n_, [&] { return m_.Evalue(over); }, "terminal cost", where(J.x));
    return c;
}

// Order 0 is enough at the corners, where terminal_value reads phi itself and no derivative.
terminal_data corner_coefficients::data(const nu_cell& J) const { return {J, tables(J.x, 0)}; }

corner_values corner_coefficients::terminal_value(const terminal_data& terminal, const chebyshev_series& phi) const
{
    rounding_scope upward; // one mode switch for all the cell's enclosures
    const nu_cell& J = terminal.cell;
    const taylor_jet over = phi.expansion(terminal.tables.centre);
    corner_values c;
    c.band.assign(n_, 0.0);
    interval band(0.0);
    for (int a = 0; a < n_; ++a) {
        // The second derivative is available whatever degree the tables were made for, as the
        // centre's expansion is whole.
        const interval part = interpolation_error(J.x[a], over.over_box(unit(n_, a, 2)));
        c.band[a] = part.width();
        band = band + part;
    }
    // No defined_at here: phi is a polynomial and has a value at any point.
    for (int corner = 0; corner < nu_corners(); ++corner)
        c.at.push_back(phi.expansion(terminal.tables.at_corners[corner]).at_centre(multi_index(n_, 0)) + band);
    settle(c, n_, [&] { return over.over_box(multi_index(n_, 0)); }, "test function", where(J.x));
    return c;
}

} // namespace occlp
