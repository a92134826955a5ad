/*
 * Replaces a function of one variable by its Chebyshev interpolant plus an interval that holds the
 * interpolation error. proxy_of samples the function in plain doubles to get monomial coefficients
 * in s on [-1, 1], then has error_bound compare those same coefficients with the function in
 * interval arithmetic, piece by piece. Rounding in the sampling therefore costs accuracy but not
 * validity, since the bound is computed for the coefficients actually used.
 */
#include "occlp/moments/univariate_proxy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"

namespace occlp {

namespace {

constexpr int pieces = 32;
// Orders 0 to 9 are compared at a piece's midpoint and order 10 over the whole piece, as the
// remainder. With 32 pieces the half-width is 1/32, which scales the remainder's coefficient by
// about 2^-50.
constexpr int expansion_order = 10;

// The interpolant's monomial coefficients in s from g's values at the
// Chebyshev points of degree `degree`.
std::vector<double> chebyshev_interpolant(const tree_t& tree, int index, const std::string& variable,
                                          const interval& centre, const interval& half_width, int degree, int power)
{
    const int n = degree + 1;
    std::vector<double> values(n);
    for (int j = 0; j < n; ++j) {
        const double s = std::cos(M_PI * (j + 0.5) / n);
        domain at;
        at[variable] = interval(centre.mid() + half_width.mid() * s);
        const interval value = Eval(tree, index, at);
        // An empty value becomes NaN, which the sums below spread into every coefficient, where
        // proxy_of detects it.
        values[j] = value.isEmpty() ? NAN : std::pow(value.mid(), power);
    }
    // Chebyshev coefficients, then the monomials by T_{k+1} = 2 s T_k - T_{k-1}.
    std::vector<double> monomial(n, 0.0), previous(n, 0.0), current(n, 0.0);
    previous[0] = 1.0;
    if (n > 1) current[1] = 1.0;
    for (int k = 0; k < n; ++k) {
        double a = 0.0;
        for (int j = 0; j < n; ++j) a += values[j] * std::cos(M_PI * k * (j + 0.5) / n);
        a *= (k == 0 ? 1.0 : 2.0) / n;
        // At k = 0 current already holds T_1, so T_0 is read from previous and the shift starts at
        // k = 1. For g(v) = v on [-1, 1] and degree 1, the nodes are near 0.7071 and -0.7071, a is
        // 0 and then 1, and the result is {0, 1} up to rounding.
        const std::vector<double>& Tk = k == 0 ? previous : current;
        for (int m = 0; m < n; ++m) monomial[m] += a * Tk[m];
        if (k >= 1) {
            std::vector<double> next(n, 0.0);
            // The coefficient that would land on s^n is dropped. It is nonzero only for T_n, which
            // the last pass builds and nothing reads.
            for (int m = 0; m + 1 < n; ++m) next[m + 1] = 2.0 * current[m];
            for (int m = 0; m < n; ++m) next[m] -= previous[m];
            previous = current;
            current = next;
        }
    }
    return monomial;
}

// The Taylor coefficients 0 ... order of q(point + sigma), enclosed.
std::vector<interval> shifted(const std::vector<double>& q, const interval& point, int order)
{
    std::vector<interval> b(order + 1, interval(0.0));
    for (int k = 0; k <= order; ++k) {
        interval binomial(1.0);
        interval sum(0.0);
        // The binomial is carried from j - 1 to j: for k = 1 it runs 1, 2, 3. Orders above q's
        // degree skip the loop and stay zero.
        for (int j = k; j < static_cast<int>(q.size()); ++j) {
            // C(j, k) point^(j - k)
            if (j > k) binomial = binomial * interval(j) / interval(j - k);
            sum += interval(q[j]) * binomial * occlp::power(point, j - k);
        }
        b[k] = sum;
    }
    return b;
}

// g's Taylor coefficients in sigma at v = centre + half_width (point + sigma).
std::vector<interval> taylor_of_g(const tree_t& tree, int index, const std::string& variable, const interval& centre,
                                  const interval& half_width, const interval& point, int order, int power)
{
    taylor T;
    // v is linear in sigma, so its series has just these two coefficients.
    T[variable] = {centre + half_width * point, half_width};
    const std::vector<interval> g = Taylor_ode(tree, index, T, order);
    std::vector<interval> result = g;
    for (int m = 1; m < power; ++m) {
        std::vector<interval> product(order + 1, interval(0.0));
        for (int a = 0; a <= order; ++a)
            for (int b = 0; a + b <= order; ++b) product[a + b] += result[a] * g[b];
        result = product;
    }
    return result;
}

double error_bound(const tree_t& tree, int index, const std::string& variable, const interval& centre,
                   const interval& half_width, const std::vector<double>& q, int power)
{
    double worst = 0.0;
    for (int p = 0; p < pieces; ++p) {
        const interval piece = interval(-1.0) + interval(2.0) * interval(p, p + 1) / interval(pieces);
        const double m = piece.mid();
        // The larger of the two half-widths is kept, so that |sigma| <= rho over the whole piece
        // even if m is rounded. For p = 0 the piece is about [-1, -0.9375], m is -0.96875 and rho
        // reaches 0.03125.
        const interval radius = hull(interval(m) - interval(piece.inf()), interval(piece.sup()) - interval(m));
        const interval rho(0.0, radius.sup());
        const std::vector<interval> g_at = taylor_of_g(tree, index, variable, centre, half_width, interval(m),
                                                       expansion_order - 1, power);
        const std::vector<interval> q_at = shifted(q, interval(m), expansion_order - 1);
        const std::vector<interval> g_over = taylor_of_g(tree, index, variable, centre, half_width, piece,
                                                         expansion_order, power);
        const std::vector<interval> q_over = shifted(q, piece, expansion_order);
        interval e(0.0);
        // Coefficients are subtracted before the powers are applied, so that what g and q share
        // cancels. The factor [-1, 1] stands for either sign of sigma, as rho holds only its
        // magnitude.
        for (int k = 0; k < expansion_order; ++k) e += (g_at[k] - q_at[k]) * occlp::power(rho, k) * interval(-1.0, 1.0);
        e += (g_over[expansion_order] - q_over[expansion_order]) * occlp::power(rho, expansion_order) * interval(-1.0, 1.0);
        if (e.isEmpty() || !std::isfinite(e.mag())) return HUGE_VAL;
        const double bound = e.mag();
        worst = std::max(worst, bound);
    }
    return worst;
}

} // namespace

univariate_proxy proxy_of(const tree_t& tree, int index, const std::string& variable, const interval& centre,
                          const interval& half_width, int coordinates, int i, int degree, int power)
{
    const std::vector<double> q = chebyshev_interpolant(tree, index, variable, centre, half_width, degree, power);
    // A function not defined at some node has no interpolant.
    if (!std::all_of(q.begin(), q.end(), [](double c) { return std::isfinite(c); }))
        return {polynomial(coordinates), HUGE_VAL};
    univariate_proxy proxy{polynomial(coordinates), error_bound(tree, index, variable, centre, half_width, q, power)};
    if (!std::isfinite(proxy.error)) return proxy;
    exponents alpha(coordinates, 0);
    for (int k = 0; k <= degree; ++k) {
        alpha[i] = k;
        proxy.enclosure.add_term(alpha, interval(q[k]));
    }
    // Back to the constant monomial, so that the error widens the constant and no other
    // coefficient.
    alpha[i] = 0;
    proxy.enclosure.add_term(alpha, interval(-proxy.error, proxy.error));
    return proxy;
}

} // namespace occlp
