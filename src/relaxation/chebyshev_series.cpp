/*
 * Holds a polynomial on a box as a sparse sum of products of Chebyshev polynomials with interval
 * coefficients, and encloses its values and derivatives. A series is first expanded about a centre
 * into a dense array of Taylor coefficients, the jet; derivatives are then read from the jet,
 * either at the centre or over the box around it. One expansion therefore serves many derivatives.
 * The box fixes the scaling to [-1, 1], so only series on identical boxes may be added.
 */
#include "chebyshev_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The Taylor coefficients in r of T_i(s(m + r)) for i <= degree and powers
// <= order, s the scaling of [a, b]: s(m + r) = s(m) + sigma r with sigma =
// 2 / (b - a), from T_{i+1} = 2 s T_i - T_{i-1}. table[i][j].
std::vector<std::vector<interval>> chebyshev_taylor_table(const interval& side, double m, int degree, int order)
{
    // The ends become point intervals so that the rounding of b - a and of the scaling is
    // enclosed. For the side [0, 4] and m = 3, s = (6 - 0 - 4) / 4 = 0.5 and sigma = 2 / 4 = 0.5.
    const interval a(side.inf()), b(side.sup());
    const interval s = (interval(2.0) * interval(m) - a - b) / (b - a), sigma = interval(2.0) / (b - a);
    std::vector<std::vector<interval>> table(static_cast<std::size_t>(degree) + 1,
                                             std::vector<interval>(static_cast<std::size_t>(order) + 1, interval(0.0)));
    table[0][0] = interval(1.0);
    if (degree >= 1) {
        table[1][0] = s;
        if (order >= 1) table[1][1] = sigma;
    }
    for (int i = 1; i < degree; ++i)
        for (int j = 0; j <= order; ++j) {
            // The power r^j of 2 (s + sigma r) T_i takes 2 s from the same power and 2 sigma from
            // the one below. With s = sigma = 0.5, T_2 comes out as -0.5 + r + 0.5 r^2.
            interval next = interval(2.0) * s * table[i][j] - table[i - 1][j];
            if (j >= 1) next = next + interval(2.0) * sigma * table[i][j - 1];
            table[i + 1][j] = next;
        }
    return table;
}

} // namespace

std::size_t taylor_jet::position(const multi_index& alpha) const
{
    // The exponents are digits in base order_ + 1, variable 0 running fastest: with order 2, (1,
    // 2) is at 2 * 3 + 1 = 7. An exponent above order_ would land on another entry, so callers
    // rule that out first.
    std::size_t p = 0;
    for (int k = variables_ - 1; k >= 0; --k) p = p * static_cast<std::size_t>(order_ + 1) + alpha[k];
    return p;
}

interval taylor_jet::at_centre(const multi_index& beta) const
{
    for (const int b : beta) {
        // A truncated expansion cannot tell a derivative past the requested order from zero, so it
        // refuses. Past order_ but within the request, the polynomial has no such power and zero
        // is exact.
        if (b > requested_) throw std::invalid_argument("taylor_jet: a derivative beyond the expansion's order");
        if (b > order_) return interval(0.0); // beyond the polynomial's degree
    }
    // A Taylor coefficient is the derivative divided by beta!, which is multiplied back here.
    interval factorial(1.0);
    for (const int b : beta)
        for (int j = 2; j <= b; ++j) factorial = factorial * interval(static_cast<double>(j));
    return factorial * t_[position(beta)];
}

interval taylor_jet::over_box(const multi_index& beta) const
{
    const interval first = at_centre(beta);
    for (const int b : beta)
        if (b > order_) return first;
    // The spread is summed in plain doubles, so upward rounding is what makes it an upper bound.
    rounding_scope upward;
    double spread = 0.0;
    multi_index alpha(static_cast<std::size_t>(variables_), 0);
    for (std::size_t p = 0; p < t_.size(); ++p) {
        // alpha runs through the dense array in its order.
        for (int k = 0, rest = static_cast<int>(p); k < variables_; ++k, rest /= order_ + 1)
            alpha[k] = rest % (order_ + 1);
        // A power contributes only if it survives the differentiation (reaches) and still depends
        // on r afterwards (above). The power alpha = beta is the constant already in `first`.
        bool above = false, reaches = true;
        for (int k = 0; k < variables_; ++k) {
            reaches = reaches && alpha[k] >= beta[k];
            above = above || alpha[k] > beta[k];
        }
        if (!reaches || !above) continue;
        // Bounds the differentiated power for |r_k| <= rho_k. A coefficient 2 of r^3 with beta = 1
        // and rho = 0.5 gives 2 * 3 * 0.5^2 = 1.5.
        double term = t_[p].mag();
        for (int k = 0; k < variables_; ++k)
            for (int j = alpha[k]; j > alpha[k] - beta[k]; --j) term *= j; // alpha! / (alpha - beta)!
        for (int k = 0; k < variables_; ++k)
            for (int j = beta[k]; j < alpha[k]; ++j) term *= rho_[k];
        spread += term;
    }
    return first + interval(-spread, spread);
}

chebyshev_series::chebyshev_series(std::vector<interval> box) : box_(std::move(box))
{
    // Expansion divides by each side's length, so a side must have positive finite ends apart; the
    // negated comparison also refuses NaN.
    if (box_.empty()) throw std::invalid_argument("chebyshev_series: no variable");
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

std::vector<multi_index> chebyshev_series::indices_of_degree(int variables, int degree)
{
    std::vector<multi_index> all;
    // Compositions of `degree` into `variables` parts, the first part largest first.
    multi_index alpha(static_cast<std::size_t>(variables), 0);
    auto fill = [&](auto&& self, int k, int left) -> void {
        if (k == variables - 1) {
            // The last part takes whatever is left, so each index sums to the degree exactly. Two
            // variables and degree 2 give (2,0), (1,1), (0,2).
            alpha[k] = left;
            all.push_back(alpha);
            return;
        }
        for (int a = left; a >= 0; --a) {
            alpha[k] = a;
            self(self, k + 1, left - a);
        }
    };
    // Degree 0 gives an empty list: the constant is not among the indices.
    if (degree >= 1 && variables >= 1) fill(fill, 0, degree);
    return all;
}

int chebyshev_series::degree() const
{
    // An empty series has degree -1, unlike a constant, which has 0. A stored term counts even if
    // its coefficient has become zero.
    int d = -1;
    for (const auto& [alpha, c] : coefficients_) {
        int total = 0;
        for (const int a : alpha) total += a;
        d = std::max(d, total);
    }
    return d;
}

taylor_jet chebyshev_series::expand(const std::vector<double>& m, const std::vector<double>& rho, int order) const
{
    const int n = variables();
    if (static_cast<int>(m.size()) != n) throw std::invalid_argument("chebyshev_series: a point of the wrong length");
    std::vector<int> highest(static_cast<std::size_t>(n), 0);
    for (const auto& [alpha, c] : coefficients_)
        for (int k = 0; k < n; ++k) highest[k] = std::max(highest[k], alpha[k]);
    taylor_jet jet;
    jet.variables_ = n;
    jet.requested_ = order;
    // Capping by the highest exponent of any one variable keeps the array small and lets a caller
    // ask for the largest int without overflow in order_ + 1. An empty series gets order 0 and a
    // single zero entry.
    jet.order_ = std::min(order, *std::max_element(highest.begin(), highest.end()));
    jet.rho_ = rho;
    std::size_t size = 1;
    for (int k = 0; k < n; ++k) size *= static_cast<std::size_t>(jet.order_ + 1);
    jet.t_.assign(size, interval(0.0));

    rounding_scope upward; // one mode switch for the whole expansion
    std::vector<std::vector<std::vector<interval>>> tables;
    for (int k = 0; k < n; ++k) tables.push_back(chebyshev_taylor_table(box_[k], m[k], highest[k], jet.order_));
    // t_gamma = sum over alpha >= gamma of c_alpha prod_k table_k[alpha_k][gamma_k].
    multi_index gamma(static_cast<std::size_t>(n));
    for (const auto& [alpha, c] : coefficients_) {
        // Visits the gamma up to alpha in each variable, cut at order_, since T_alpha has no
        // higher powers. For alpha = (2, 1) and order 2 that is 3 * 2 = 6 entries.
        std::fill(gamma.begin(), gamma.end(), 0);
        for (;;) {
            interval term = c;
            for (int k = 0; k < n; ++k) term = term * tables[k][alpha[k]][gamma[k]];
            jet.t_[jet.position(gamma)] = jet.t_[jet.position(gamma)] + term;
            // Counts like an odometer: variables at their limit go back to 0 and the next one
            // advances. When all have wrapped, this term is done.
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
    // With zero radii the spread vanishes, so over_box gives the same as at_centre.
    return expand(m, std::vector<double>(m.size(), 0.0), order);
}

taylor_jet chebyshev_series::expansion_over(const std::vector<interval>& x) const
{
    std::vector<double> m, rho;
    {
        // Any point of the side will do for the centre, and rounding upward
        // keeps 0.5 lo + 0.5 hi in it; rho is rounded up from it.
        rounding_scope upward;
        for (const interval& side : x) {
            m.push_back(0.5 * side.inf() + 0.5 * side.sup());
            // The distance to the farther end, so that m - rho to m + rho covers the side even
            // when m is not the exact middle.
            rho.push_back(std::fmax(side.sup() - m.back(), m.back() - side.inf()));
        }
    }
    // Whole: every derivative is asked of it, and those beyond the degree are 0.
    return expand(m, rho, std::numeric_limits<int>::max());
}

interval chebyshev_series::operator()(const std::vector<interval>& x) const
{
    // The zero multi-index asks for the function itself, so this encloses its range over x.
    return expansion_over(x).over_box(multi_index(x.size(), 0));
}

chebyshev_series& chebyshev_series::add(const interval& y, const chebyshev_series& g)
{
    // The boxes are compared exactly and before any change, so a refused series leaves this one as
    // it was.
    if (g.box_.size() != box_.size()) throw std::invalid_argument("chebyshev_series: series on different boxes");
    for (std::size_t k = 0; k < box_.size(); ++k)
        if (g.box_[k].inf() != box_[k].inf() || g.box_[k].sup() != box_[k].sup())
            throw std::invalid_argument("chebyshev_series: series on different boxes");
    for (const auto& [alpha, c] : g.coefficients_) {
        // A new index takes y * c; an existing one keeps its coefficient through the failed
        // insertion and has y * c added to it.
        const auto [place, added] = coefficients_.emplace(alpha, y * c);
        if (!added) place->second = place->second + y * c;
    }
    return *this;
}
