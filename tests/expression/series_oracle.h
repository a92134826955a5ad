// The exact Taylor coefficients of an expression along point series, at high
// precision, by a route independent of the recurrences under test: each
// function's closed-form derivatives at the series' value, composed with the
// series by polynomial arithmetic.
#ifndef OCCLP_SERIES_ORACLE_H
#define OCCLP_SERIES_ORACLE_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <mpreal.h>

#include "occlp/expression/expression_tree.h"
#include "occlp/interval/interval.h"

namespace occlp {

namespace oracle {

using mpfr::mpreal;
using mp_series = std::vector<mpreal>;

inline void use_precision() { mpreal::set_default_prec(320); }

inline mpreal factorial(int m)
{
    mpreal f = 1;
    for (int i = 2; i <= m; ++i) f *= i;
    return f;
}

// binom(r, m) x0^(r - m): the coefficients of (x0 + u)^r in u.
inline mp_series power_coefficients(const mpreal& x0, const mpreal& r, int n)
{
    mp_series f(n + 1);
    mpreal binomial = 1;
    for (int m = 0; m <= n; ++m) {
        f[m] = binomial == 0 ? mpreal(0) : binomial * mpfr::pow(x0, r - m);
        binomial = binomial * (r - m) / (m + 1);
    }
    return f;
}

inline mp_series compose(const mp_series& f, const mp_series& a);

// a with zeros up to order n.
inline mp_series pad(mp_series a, int n)
{
    a.resize(static_cast<std::size_t>(n) + 1, mpreal(0));
    return a;
}

// The coefficients f_m of f(x0 + u) = sum f_m u^m for a unary kind.
inline mp_series closed_form(char kind, const mpreal& x0, int n)
{
    mp_series f(n + 1);
    const mpreal s = mpfr::sin(x0), c = mpfr::cos(x0), sh = mpfr::sinh(x0), ch = mpfr::cosh(x0);
    switch (kind) {
    case 'E':
        for (int m = 0; m <= n; ++m) f[m] = mpfr::exp(x0) / factorial(m);
        return f;
    case 'L':
        f[0] = mpfr::log(x0);
        for (int m = 1; m <= n; ++m) f[m] = mpreal(m % 2 ? 1 : -1) / (m * mpfr::pow(x0, m));
        return f;
    case 'R': return power_coefficients(x0, mpreal(0.5), n);
    case '2': return power_coefficients(x0, mpreal(2), n);
    case 'S':
    case 'C':
        for (int m = 0; m <= n; ++m) {
            const int q = (m + (kind == 'C' ? 1 : 0)) % 4; // cos x = sin(x + pi/2)
            f[m] = (q == 0 ? s : q == 1 ? c : q == 2 ? -s : -c) / factorial(m);
        }
        return f;
    case 'i':
    case 'h':
        for (int m = 0; m <= n; ++m) f[m] = ((m + (kind == 'h' ? 1 : 0)) % 2 ? ch : sh) / factorial(m);
        return f;
    case 'A': {
        // atan^(m)(x0) / m! = (-1)^(m-1) sin(m theta) / (m r^m), theta = atan2(1, x0).
        const mpreal theta = mpfr::atan2(mpreal(1), x0), r = mpfr::sqrt(1 + x0 * x0);
        f[0] = mpfr::atan(x0);
        for (int m = 1; m <= n; ++m) f[m] = mpreal(m % 2 ? 1 : -1) * mpfr::sin(m * theta) / (m * mpfr::pow(r, m));
        return f;
    }
    case 'T':
    case 'H': {
        // tan^(m) = P_m(tan), P_0(y) = y, P_{m+1} = P_m'(y) (1 + y^2); tanh
        // the same with 1 - y^2.
        const mpreal y = kind == 'T' ? mpfr::tan(x0) : mpfr::tanh(x0);
        const int sign = kind == 'T' ? 1 : -1;
        std::vector<mpreal> P = {0, 1};
        for (int m = 0; m <= n; ++m) {
            mpreal value = 0;
            for (int i = static_cast<int>(P.size()) - 1; i >= 0; --i) value = value * y + P[i];
            f[m] = value / factorial(m);
            std::vector<mpreal> next(P.size() + 1, mpreal(0));
            for (std::size_t i = 1; i < P.size(); ++i) {
                next[i - 1] += i * P[i];
                next[i + 1] += sign * static_cast<int>(i) * P[i];
            }
            P = next;
        }
        return f;
    }
    case 's':
    case 'c':
    case 'j':
    case 'k':
    case 'a': {
        // f' = q(x)^r with q quadratic: q(x0 + u) = q0 + q1 u + q2 u^2,
        // raised by the binomial series and integrated term by term.
        const mpreal sq = x0 * x0;
        const int sign = kind == 'j' || kind == 'k' ? 1 : -1;
        const mpreal q0 = kind == 'j' ? 1 + sq : kind == 'k' ? sq - 1 : 1 - sq;
        const mp_series q = {q0, sign * 2 * x0, mpreal(sign)};
        const mp_series d = compose(power_coefficients(q0, mpreal(kind == 'a' ? -1.0 : -0.5), n), pad(q, n));
        f[0] = kind == 's' ? mpfr::asin(x0) : kind == 'c' ? mpfr::acos(x0) : kind == 'j' ? mpfr::asinh(x0)
             : kind == 'k' ? mpfr::acosh(x0) : mpfr::atanh(x0);
        for (int m = 1; m <= n; ++m) f[m] = (kind == 'c' ? -d[m - 1] : d[m - 1]) / m;
        return f;
    }
    // Away from 0, where the oracle is asked.
    case '|':
    case 'g':
        f.assign(n + 1, mpreal(0));
        f[0] = kind == '|' ? mpfr::abs(x0) : mpreal(mpfr::sgn(x0));
        if (kind == '|' && n >= 1) f[1] = mpfr::sgn(x0);
        return f;
    default: throw std::invalid_argument(std::string("no closed form for ") + kind);
    }
}

inline mp_series product(const mp_series& a, const mp_series& b)
{
    mp_series c(a.size(), mpreal(0));
    for (std::size_t k = 0; k < a.size(); ++k)
        for (std::size_t j = 0; j <= k; ++j) c[k] += a[j] * b[k - j];
    return c;
}

// sum_m f_m (a - a_0)^m, truncated to a's length.
inline mp_series compose(const mp_series& f, const mp_series& a)
{
    mp_series u = a;
    u[0] = 0;
    mp_series power(a.size(), mpreal(0));
    power[0] = 1;
    mp_series c(a.size(), mpreal(0));
    for (std::size_t m = 0; m < f.size(); ++m) {
        for (std::size_t k = 0; k < a.size(); ++k) c[k] += f[m] * power[k];
        power = product(power, u);
    }
    return c;
}

// The exact series of the subtree at i; variables missing from `vars` are 0.
inline mp_series exact_series(const tree_t& tree, int i, const std::map<std::string, mp_series>& vars, int n)
{
    const Node& node = tree.at(i);
    auto operand = [&](int j) { return exact_series(tree, j, vars, n); };
    mp_series c(n + 1, mpreal(0));
    switch (node.type) {
    case 'r': c[0] = is_pi(node) ? mpfr::const_pi() : mpreal(node.valeur); return c;
    case 'V': {
        const auto it = vars.find(node.nom);
        if (it != vars.end())
            for (int k = 0; k <= n && k < static_cast<int>(it->second.size()); ++k) c[k] = it->second[k];
        return c;
    }
    case '+':
    case '-': {
        const mp_series a = operand(node.gauche), b = operand(node.droite);
        for (int k = 0; k <= n; ++k) c[k] = node.type == '+' ? a[k] + b[k] : a[k] - b[k];
        return c;
    }
    case 'N': {
        const mp_series a = operand(node.gauche);
        for (int k = 0; k <= n; ++k) c[k] = -a[k];
        return c;
    }
    case '*': return product(operand(node.gauche), operand(node.droite));
    case '/': {
        const mp_series b = operand(node.droite);
        return product(operand(node.gauche), compose(power_coefficients(b[0], mpreal(-1), n), b));
    }
    // min and max of series whose order-0 values differ, where the oracle is asked.
    case 'm':
    case 'M': {
        const mp_series a = operand(node.gauche), b = operand(node.droite);
        if (a[0] == b[0]) throw std::invalid_argument("min or max at its kink");
        return (a[0] < b[0]) == (node.type == 'm') ? a : b;
    }
    case 'P':
    case 'W': {
        const mp_series a = operand(node.gauche), e = operand(node.droite);
        bool varying = false;
        for (int k = 1; k <= n; ++k) varying = varying || e[k] != 0;
        if (!varying) return compose(power_coefficients(a[0], e[0], n), a);
        // a^e = exp(e log a).
        const mp_series exponent = product(e, compose(closed_form('L', a[0], n), a));
        return compose(closed_form('E', exponent[0], n), exponent);
    }
    default: {
        const mp_series a = operand(node.gauche);
        return compose(closed_form(node.type, a[0], n), a);
    }
    }
}

// With a slack far below any double's resolution but above the oracle's own
// rounding, so that an exact 0 computed as 1e-97 is still 0.
inline bool contains(const interval& x, const mpreal& v)
{
    const double slack = 1e-70;
    return x.inf() <= v + slack && v - slack <= x.sup();
}

} // namespace oracle

} // namespace occlp

#endif
