/*
 * Builds interval enclosures of Chebyshev series and of their derivatives, at a point or over a
 * box. An expansion_point gathers one table per variable, chebyshev_series::expansion multiplies
 * table entries into a dense array of Taylor coefficients, and the resulting taylor_jet answers
 * derivative queries from that array alone. Everything stays in the scaled offsets q until
 * in_variables multiplies the powers of sigma back in. Tables depend on the box and the point but
 * not on the series, so one expansion_point can serve many series on the same box.
 */
#include "occlp/cells/chebyshev_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace occlp {

// From T_{i+1} = 2 s T_i - T_{i-1}, with s(m + r) = s(m) + q and q =
// sigma r, sigma = 2 / (b - a): in powers of q the coefficients stay of the
// size of the polynomials', whatever the width of the side.
chebyshev_table::chebyshev_table(const interval& side, double m, int degree, int order)
    : degree_(degree), order_(order),
      t_(static_cast<std::size_t>(degree + 1) * static_cast<std::size_t>(order + 1), interval(0.0))
{
    rounding_scope upward;
    const interval a(side.inf()), b(side.sup());
    // The ends and m enter as point intervals, so s and sigma enclose the exact quotients. On the
    // side [0, 4] with m = 1, s = (2 - 0 - 4) / 4 = -0.5 and sigma = 0.5.
    const interval s = (interval(2.0) * interval(m) - a - b) / (b - a);
    sigma_ = interval(2.0) / (b - a);
    auto cell = [&](int i, int j) -> interval& { return t_[static_cast<std::size_t>(i) * (order_ + 1) + j]; };
    cell(0, 0) = interval(1.0);
    if (degree >= 1) {
        cell(1, 0) = s;
        if (order >= 1) cell(1, 1) = interval(1.0);
    }
    // Row i + 1 reads rows i and i - 1, so the rows must be filled in this order. The term in
    // cell(i, j - 1) is the product by 2q, which raises a power by one. Row 2 comes out as 2s^2 -
    // 1, 2s + 2s = 4s and 2, the coefficients of 2(s + q)^2 - 1.
    for (int i = 1; i < degree; ++i)
        for (int j = 0; j <= order; ++j) {
            interval next = interval(2.0) * s * cell(i, j) - cell(i - 1, j);
            if (j >= 1) next = next + interval(2.0) * cell(i, j - 1);
            cell(i + 1, j) = next;
        }
}

expansion_point expansion_point::over(const std::vector<interval>& box, const std::vector<interval>& x, int degree)
{
    if (x.size() != box.size()) throw std::invalid_argument("chebyshev_series: a box of the wrong dimension");
    expansion_point p;
    {
        // Any point of the side will do for the centre, and rounding upward
        // keeps 0.5 lo + 0.5 hi in it; rho is rounded up from it.
        rounding_scope upward;
        for (const interval& side : x) {
            p.m.push_back(0.5 * side.inf() + 0.5 * side.sup());
            // The larger of the two distances, because rounding may put m off the middle and m +-
            // rho must still cover the side. For [1, 4], m = 2.5 and rho = 1.5.
            p.rho.push_back(std::fmax(side.sup() - p.m.back(), p.m.back() - side.inf()));
        }
    }
    p.order = degree;
    p.whole = true;
    // The scaling comes from the series' box, the point from x. An order equal to the degree loses
    // nothing, since T_i has no power above i.
    for (std::size_t k = 0; k < box.size(); ++k) p.tables.emplace_back(box[k], p.m[k], degree, degree);
    return p;
}

expansion_point expansion_point::at(const std::vector<interval>& box, const std::vector<double>& m, int degree,
                                    int order)
{
    if (m.size() != box.size()) throw std::invalid_argument("chebyshev_series: a point of the wrong dimension");
    expansion_point p;
    p.m = m;
    // Zero half-widths make the remainders in over_box_all vanish. As whole stays false, the jet
    // refuses derivatives above the order.
    p.rho.assign(m.size(), 0.0);
    p.order = order;
    for (std::size_t k = 0; k < box.size(); ++k) p.tables.emplace_back(box[k], m[k], degree, p.order);
    return p;
}

std::size_t taylor_jet::position(const multi_index& alpha) const
{
    std::size_t p = 0;
    // Horner's scheme in base order_ + 1, from the last variable down: with order_ = 2, alpha =
    // (1, 2) gives 2 * 3 + 1 = 7. over_box_all inverts this mapping, so the two must change
    // together.
    for (int k = variables_ - 1; k >= 0; --k) p = p * static_cast<std::size_t>(order_ + 1) + alpha[k];
    return p;
}

interval taylor_jet::in_variables(const multi_index& beta, const interval& scaled) const
{
    interval d = scaled;
    // By the chain rule each derivative in x_k brings one factor sigma_k: beta = (2, 1) multiplies
    // by sigma_0^2 sigma_1.
    for (int k = 0; k < variables_; ++k)
        for (int j = 0; j < beta[k]; ++j) d = d * sigma_[k];
    return d;
}

interval taylor_jet::scaled_at_centre(const multi_index& beta) const
{
    // The two limits differ. Above requested_ the coefficient was not computed, so zero would be a
    // false answer; between order_ and requested_ the polynomial has no such power and the
    // derivative is exactly zero. Returning here also keeps position() within its digits.
    for (const int b : beta) {
        if (b > requested_) throw std::invalid_argument("taylor_jet: a derivative beyond the expansion's order");
        if (b > order_) return interval(0.0); // beyond the polynomial's degree
    }
    // A Taylor coefficient is the derivative divided by beta!, so this multiplies it back: 3! 2! =
    // 12 for beta = (3, 2).
    interval factorial(1.0);
    for (const int b : beta)
        for (int j = 2; j <= b; ++j) factorial = factorial * interval(static_cast<double>(j));
    return factorial * t_[position(beta)];
}

// Ignores rho_: on a whole expansion this is still the derivative at the centre, not over the box.
interval taylor_jet::at_centre(const multi_index& beta) const { return in_variables(beta, scaled_at_centre(beta)); }

interval taylor_jet::over_box(const multi_index& beta) const { return over_box_all({beta}).front(); }

// For t_0 + t_1 q + t_2 q^2 and beta = 1, the result is t_1 +- 2 |t_2| rho, then times sigma. A
// beta beyond order_ keeps a zero spread and returns zero.
std::vector<interval> taylor_jet::over_box_all(const std::vector<multi_index>& betas) const
{
    std::vector<interval> result;
    std::vector<double> spread(betas.size(), 0.0);
    std::vector<bool> within(betas.size(), true); // beta below the degree: a remainder to bound
    for (std::size_t q = 0; q < betas.size(); ++q) {
        result.push_back(scaled_at_centre(betas[q]));
        for (const int b : betas[q]) within[q] = within[q] && b <= order_;
    }
    // The terms and spreads below are plain doubles, and rounding upward is what makes them upper
    // bounds.
    rounding_scope upward;
    multi_index alpha(static_cast<std::size_t>(variables_), 0);
    for (std::size_t p = 0; p < t_.size(); ++p) {
        // alpha runs through the dense array in its order.
        for (int k = 0, rest = static_cast<int>(p); k < variables_; ++k, rest /= order_ + 1)
            alpha[k] = rest % (order_ + 1);
        const double magnitude = t_[p].mag();
        if (magnitude == 0.0) continue;
        for (std::size_t q = 0; q < betas.size(); ++q) {
            const multi_index& beta = betas[q];
            if (!within[q]) continue;
            // A monomial with some alpha_k < beta_k is differentiated away. One with alpha = beta
            // is the constant already taken by scaled_at_centre, and counting it again would widen
            // the result.
            bool above = false, reaches = true;
            for (int k = 0; k < variables_; ++k) {
                reaches = reaches && alpha[k] >= beta[k];
                above = above || alpha[k] > beta[k];
            }
            if (!reaches || !above) continue;
            // With alpha_k = 5 and beta_k = 2 the factors are 5 * 4 = 20 and rho_k^3.
            double term = magnitude;
            for (int k = 0; k < variables_; ++k)
                for (int j = alpha[k]; j > alpha[k] - beta[k]; --j) term *= j; // alpha! / (alpha - beta)!
            for (int k = 0; k < variables_; ++k)
                for (int j = beta[k]; j < alpha[k]; ++j) term *= rho_[k];
            spread[q] += term;
        }
    }
    // The sign of q is free within the box, so the spread goes both ways. Scaling comes last
    // because both parts are still derivatives in q.
    for (std::size_t q = 0; q < betas.size(); ++q)
        result[q] = in_variables(betas[q], result[q] + interval(-spread[q], spread[q]));
    return result;
}

chebyshev_series::chebyshev_series(std::vector<interval> box) : box_(std::move(box))
{
    if (box_.empty()) throw std::invalid_argument("chebyshev_series: no variable");
    // The tables divide by the width of the side. The negated comparison also rejects a NaN end.
    for (const interval& side : box_)
        if (!(side.inf() < side.sup()) || !std::isfinite(side.inf()) || !std::isfinite(side.sup()))
            throw std::invalid_argument("chebyshev_series: a side of the box is empty, a point or unbounded");
}

chebyshev_series chebyshev_series::basis(std::vector<interval> box, const multi_index& alpha)
{
    chebyshev_series T(std::move(box));
    if (static_cast<int>(alpha.size()) != T.variables())
        throw std::invalid_argument("chebyshev_series: a multi-index of the wrong length");
    T.coefficients_[alpha] = interval(1.0);
    return T;
}

// Lists the indices whose total is exactly `degree`: (2, 0), (1, 1), (0, 2) for two variables and
// degree 2. Degree 0 gives an empty list.
std::vector<multi_index> chebyshev_series::indices_of_degree(int variables, int degree)
{
    std::vector<multi_index> all;
    // Compositions of `degree` into `variables` parts, the first part largest first.
    multi_index alpha(static_cast<std::size_t>(variables), 0);
    // The lambda receives itself as an argument in order to recurse. The last part takes whatever
    // is left, which fixes the total.
    auto fill = [&](auto&& self, int k, int left) -> void {
        if (k == variables - 1) {
            alpha[k] = left;
            all.push_back(alpha);
            return;
        }
        for (int a = left; a >= 0; --a) {
            alpha[k] = a;
            self(self, k + 1, left - a);
        }
    };
    if (degree >= 1 && variables >= 1) fill(fill, 0, degree);
    return all;
}

int chebyshev_series::degree() const
{
    int d = -1;
    for (const auto& [alpha, c] : coefficients_) {
        int total = 0;
        for (const int a : alpha) total += a;
        d = std::max(d, total);
    }
    return d;
}

// The tables are sized by this and not by degree(): T_2(s_1) T_3(s_2) has total degree 5 but needs
// rows up to 3. The zero polynomial gives 0, hence a jet of one zero coefficient.
int chebyshev_series::highest_power() const
{
    int highest = 0;
    for (const auto& [alpha, c] : coefficients_)
        for (const int a : alpha) highest = std::max(highest, a);
    return highest;
}

taylor_jet chebyshev_series::expansion(const expansion_point& p) const
{
    const int n = variables();
    if (static_cast<int>(p.m.size()) != n) throw std::invalid_argument("chebyshev_series: a point of the wrong length");
    const int highest = highest_power();
    for (const chebyshev_table& table : p.tables)
        if (table.degree() < highest) {
            // Tables too short for this series: its own.
            expansion_point own = expansion_point::at(box_, p.m, highest, p.whole ? highest : p.order);
            // expansion_point::at sets rho to zero and whole to false, so both are restored. The
            // new tables reach `highest`, so the recursive call does not come back here.
            own.rho = p.rho;
            own.whole = p.whole;
            return expansion(own);
        }
    taylor_jet jet;
    jet.variables_ = n;
    // A whole expansion answers every derivative: those beyond the degree are 0.
    jet.requested_ = p.whole ? std::numeric_limits<int>::max() : p.order;
    // A whole expansion holds every term, whatever order its tables say.
    jet.order_ = p.whole ? highest : std::min(p.order, highest);
    // The jet is in the scaled variables: rho and the derivatives too.
    jet.rho_ = p.rho;
    for (int k = 0; k < n; ++k) {
        jet.sigma_.push_back(p.tables[k].sigma());
        // The upper end of the product, so the scaled half-width is never below the exact one.
        jet.rho_[k] = (interval(p.rho[k]) * p.tables[k].sigma()).sup();
    }
    // One slot per multi-index with entries up to order_: 5^3 = 125 for three variables at order
    // 4.
    std::size_t size = 1;
    for (int k = 0; k < n; ++k) size *= static_cast<std::size_t>(jet.order_ + 1);
    jet.t_.assign(size, interval(0.0));

    rounding_scope upward; // one mode switch for the whole expansion
    // t_gamma = sum over alpha >= gamma of c_alpha prod_k table_k(alpha_k, gamma_k).
    multi_index gamma(static_cast<std::size_t>(n));
    for (const auto& [alpha, c] : coefficients_) {
        std::fill(gamma.begin(), gamma.end(), 0);
        // gamma counts like an odometer, first variable fastest: a digit at its limit returns to 0
        // and carries, and a carry past the last variable ends the loop. The limit min(alpha_k,
        // order_) skips table entries that are zero. With alpha = (2, 1) and order_ = 1 it visits
        // (0, 0), (1, 0), (0, 1), (1, 1).
        for (;;) {
            interval term = c;
            for (int k = 0; k < n; ++k) term = term * p.tables[k].at(alpha[k], gamma[k]);
            interval& t = jet.t_[jet.position(gamma)];
            t = t + term;
            int k = 0;
            while (k < n && gamma[k] == std::min(alpha[k], jet.order_)) gamma[k++] = 0;
            if (k == n) break;
            ++gamma[k];
        }
    }
    return jet;
}

taylor_jet chebyshev_series::expansion_at(const std::vector<double>& m, int order) const
{
    return expansion(expansion_point::at(box_, m, highest_power(), order));
}

taylor_jet chebyshev_series::expansion_over(const std::vector<interval>& x) const
{
    return expansion(expansion_point::over(box_, x, highest_power()));
}

interval chebyshev_series::operator()(const std::vector<interval>& x) const
{
    return expansion_over(x).over_box(multi_index(x.size(), 0));
}

chebyshev_series& chebyshev_series::add(const interval& y, const chebyshev_series& g)
{
    // Coefficients on different boxes belong to different scaled variables and cannot be summed,
    // hence the exact comparison of the ends.
    if (g.box_.size() != box_.size()) throw std::invalid_argument("chebyshev_series: series on different boxes");
    for (std::size_t k = 0; k < box_.size(); ++k)
        if (g.box_[k].inf() != box_[k].inf() || g.box_[k].sup() != box_[k].sup())
            throw std::invalid_argument("chebyshev_series: series on different boxes");
    for (const auto& [alpha, c] : g.coefficients_) {
        // emplace leaves an existing coefficient untouched and reports it through `added`; the sum
        // is then made by hand. Terms that cancel stay in the map and still count in degree().
        const auto [place, added] = coefficients_.emplace(alpha, y * c);
        if (!added) place->second = place->second + y * c;
    }
    return *this;
}

} // namespace occlp
