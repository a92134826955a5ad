// Taylor coefficients of expression trees by automatic differentiation: in
// doubles along a line through a box's lower corner, and in interval
// arithmetic along the series that a `taylor` holds.
//
// Both walkers share one set of recurrences, written once for a coefficient
// type T (double or interval). Each operand series is complete before its
// node's is computed, so the walk is a forward loop over the nodes that the
// root reaches: operands stand before the nodes that use them.
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"

namespace occlp {

namespace {

template <class T>
using series = std::vector<T>;

// What the recurrences need of a coefficient type.
template <class T>
struct arithmetic;

template <>
struct arithmetic<double> {
    static double number(double q) { return q; }
    static double constant(const Node& n) { return n.valeur; }
    // A coefficient about which nothing is claimed.
    static double no_claim() { return std::numeric_limits<double>::quiet_NaN(); }
    static double undefined() { return std::numeric_limits<double>::quiet_NaN(); }
    static bool is_undefined(double x) { return x != x; }
    static bool may_be_zero(double x) { return x == 0.0; }
    static bool is_zero(double x) { return x == 0.0; }
    // The part of the operand where sqrt and log are defined.
    static double nonnegative(double x) { return x; }
    static double power(double x, int m) { return std::pow(x, m); }
    // Of two values of the same quantity, the one to keep: doubles keep the
    // first, so that their results stay those of the plain recurrences.
    static double narrower(double a, double) { return a; }
    static double real_power(double x, double y) { return std::pow(x, y); }
    static bool is_point(double) { return true; }
    static double lower(double x) { return x; }
    static double upper(double x) { return x; }
    static double sqr(double x) { return x * x; }
    static double sqrt(double x) { return std::sqrt(x); }
    static double exp(double x) { return std::exp(x); }
    static double log(double x) { return std::log(x); }
    static double sin(double x) { return std::sin(x); }
    static double cos(double x) { return std::cos(x); }
    static double sinh(double x) { return std::sinh(x); }
    static double cosh(double x) { return std::cosh(x); }
    static double tan(double x) { return std::tan(x); }
    static double atan(double x) { return std::atan(x); }
    static double tanh(double x) { return std::tanh(x); }
    static double asin(double x) { return std::asin(x); }
    static double acos(double x) { return std::acos(x); }
    static double asinh(double x) { return std::asinh(x); }
    static double acosh(double x) { return std::acosh(x); }
    static double atanh(double x) { return std::atanh(x); }
    static double abs(double x) { return std::fabs(x); }
    static double sign(double x) { return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : x; }
    static double min(double x, double y) { return (x <= y || x != x) ? x : y; }
    static double max(double x, double y) { return (x >= y || x != x) ? x : y; }
    // The sign that a series keeps for small t > 0: that of its first
    // coefficient that is not 0 (0 for the series 0).
    static std::optional<int> kept_sign(const series<double>& a)
    {
        for (const double c : a)
            if (c != 0.0) return c > 0.0 ? 1 : -1;
        return 0;
    }
};

template <>
struct arithmetic<interval> {
    static interval number(double q) { return interval(q); }
    static interval constant(const Node& n) { return constant_enclosure(n); }
    static interval no_claim() { return interval::ENTIRE(); }
    static interval undefined() { return interval::EMPTY(); }
    static bool is_undefined(const interval& x) { return x.isEmpty(); }
    static bool may_be_zero(const interval& x) { return subset(interval(0.0), x); }
    static bool is_zero(const interval& x) { return x == interval(0.0); }
    static interval nonnegative(const interval& x) { return intersect(x, interval(0.0, HUGE_VAL)); }
    static interval power(const interval& x, int m) { return occlp::power(x, m); }
    // Two enclosures of the same quantity: their intersection.
    static interval narrower(const interval& a, const interval& b) { return intersect(a, b); }
    static interval real_power(const interval& x, const interval& y) { return occlp::pow(x, y); }
    static bool is_point(const interval& x) { return x.isPoint(); }
    static double lower(const interval& x) { return x.inf(); }
    static double upper(const interval& x) { return x.sup(); }
    static interval sqr(const interval& x) { return occlp::sqr(x); }
    static interval sqrt(const interval& x) { return occlp::sqrt(x); }
    static interval exp(const interval& x) { return occlp::exp(x); }
    static interval log(const interval& x) { return occlp::log(x); }
    static interval sin(const interval& x) { return occlp::sin(x); }
    static interval cos(const interval& x) { return occlp::cos(x); }
    static interval sinh(const interval& x) { return occlp::sinh(x); }
    static interval cosh(const interval& x) { return occlp::cosh(x); }
    static interval tan(const interval& x) { return occlp::tan(x); }
    static interval atan(const interval& x) { return occlp::atan(x); }
    static interval tanh(const interval& x) { return occlp::tanh(x); }
    static interval asin(const interval& x) { return occlp::asin(x); }
    static interval acos(const interval& x) { return occlp::acos(x); }
    static interval asinh(const interval& x) { return occlp::asinh(x); }
    static interval acosh(const interval& x) { return occlp::acosh(x); }
    static interval atanh(const interval& x) { return occlp::atanh(x); }
    static interval abs(const interval& x) { return occlp::abs(x); }
    static interval sign(const interval& x) { return occlp::sign(x); }
    static interval min(const interval& x, const interval& y) { return occlp::min(x, y); }
    static interval max(const interval& x, const interval& y) { return occlp::max(x, y); }
    // The sign that every series enclosed keeps over the whole expansion:
    // only one that a_0, the enclosure of its values there, proves. Where
    // a_0 holds 0 the series may change sign, and a function with a kink
    // there has no series.
    static std::optional<int> kept_sign(const series<interval>& a)
    {
        if (a[0].inf() > 0.0) return 1;
        if (a[0].sup() < 0.0) return -1;
        return std::nullopt;
    }
};

// The recurrences, for series of a common length n + 1. Sums start from 0
// and add their terms in increasing index, with the grouping written: the
// rounding of interval results depends on it.
template <class T>
struct recurrences {
    using A = arithmetic<T>;
    static T K(int k) { return A::number(static_cast<double>(k)); }

    static series<T> constant(std::size_t size, const T& value)
    {
        series<T> c(size, A::number(0.0));
        c[0] = value;
        return c;
    }

    static series<T> sum(const series<T>& a, const series<T>& b)
    {
        series<T> c(a.size());
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = a[k] + b[k];
        return c;
    }

    static series<T> difference(const series<T>& a, const series<T>& b)
    {
        series<T> c(a.size());
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = a[k] - b[k];
        return c;
    }

    static series<T> negation(const series<T>& a)
    {
        series<T> c(a.size());
        for (std::size_t k = 0; k < c.size(); ++k) c[k] = -a[k];
        return c;
    }

    // The Cauchy product.
    static series<T> product(const series<T>& a, const series<T>& b)
    {
        series<T> c(a.size());
        for (std::size_t k = 0; k < c.size(); ++k) {
            T s = A::number(0.0);
            for (std::size_t j = 0; j <= k; ++j) s = s + a[j] * b[k - j];
            c[k] = s;
        }
        return c;
    }

    // Coefficient k >= 1 of a * a, each cross product counted once and
    // doubled: in intervals the square of a coefficient is tighter than its
    // product with itself. Reads a_0 ... a_k only.
    static T square_coefficient(const series<T>& a, std::size_t k)
    {
        T s = A::number(0.0);
        for (std::size_t j = 0; 2 * j < k; ++j) s = s + a[j] * a[k - j];
        s = K(2) * s;
        if (k % 2 == 0) s = s + A::sqr(a[k / 2]);
        return s;
    }

    static series<T> square(const series<T>& a)
    {
        series<T> c(a.size());
        c[0] = A::sqr(a[0]);
        for (std::size_t k = 1; k < c.size(); ++k) c[k] = square_coefficient(a, k);
        return c;
    }

    // c = a / b from c * b = a: c_k = (a_k - sum_{j<k} c_j b_{k-j}) / b_0.
    static series<T> quotient(const series<T>& a, const series<T>& b)
    {
        series<T> c(a.size());
        for (std::size_t k = 0; k < c.size(); ++k) {
            T s = a[k];
            for (std::size_t j = 0; j < k; ++j) s = s - c[j] * b[k - j];
            c[k] = s / b[0];
        }
        return c;
    }

    // From c' = a' c: k c_k = sum_{j<k} (k - j) c_j a_{k-j}.
    static series<T> exponential(const series<T>& a)
    {
        series<T> c(a.size());
        c[0] = A::exp(a[0]);
        for (std::size_t k = 1; k < c.size(); ++k) {
            T s = A::number(0.0);
            for (std::size_t j = 0; j < k; ++j) s = s + (K(int(k - j)) * c[j]) * a[k - j];
            c[k] = s / K(int(k));
        }
        return c;
    }

    // sin and cos together, from S' = a' C and C' = -a' S; or sinh and cosh
    // from S' = a' C and C' = a' S (hyperbolic).
    static void sine_and_cosine(const series<T>& a, series<T>& S, series<T>& C, bool hyperbolic)
    {
        S.assign(a.size(), T());
        C.assign(a.size(), T());
        S[0] = hyperbolic ? A::sinh(a[0]) : A::sin(a[0]);
        C[0] = hyperbolic ? A::cosh(a[0]) : A::cos(a[0]);
        for (std::size_t k = 1; k < a.size(); ++k) {
            T accC = A::number(0.0);
            T accS = A::number(0.0);
            for (std::size_t j = 0; j < k; ++j) {
                if (hyperbolic)
                    accC = accC + (S[j] * K(int(k - j))) * a[k - j];
                else
                    accC = accC - (S[j] * K(int(k - j))) * a[k - j];
                accS = accS + (C[j] * K(int(k - j))) * a[k - j];
            }
            C[k] = accC / K(int(k));
            S[k] = accS / K(int(k));
        }
    }

    // c with c' v = u' and c_0 given: k c_k v_0 = k u_k - sum_{0<j<k} j c_j v_{k-j}.
    // log is u = v = a; atan is u = a, v = 1 + a^2.
    static series<T> integral_of_quotient(const T& c0, const series<T>& u, const series<T>& v, const T& v0)
    {
        series<T> c(u.size());
        c[0] = c0;
        for (std::size_t k = 1; k < c.size(); ++k) {
            T s = K(int(k)) * u[k];
            for (std::size_t j = 1; j < k; ++j) s = s - (K(int(j)) * c[j]) * v[k - j];
            c[k] = s / (K(int(k)) * v0);
        }
        return c;
    }

    // log is defined where a > 0: dividing by that part of a_0 keeps the
    // enclosure and does not divide by negative values where log has none.
    static series<T> logarithm(const series<T>& a)
    {
        const T a0 = A::nonnegative(a[0]);
        return defined_only(integral_of_quotient(A::log(a[0]), a, a, a0));
    }

    // c^2 = a: c_k = (a_k - sum_{0<j<k} c_j c_{k-j}) / (2 c_0).
    static series<T> square_root(const series<T>& a)
    {
        series<T> c(a.size());
        c[0] = A::sqrt(a[0]);
        for (std::size_t k = 1; k < c.size(); ++k) {
            T s = a[k];
            for (std::size_t j = 1; j < k; ++j) s = s - c[j] * c[k - j];
            c[k] = s / (K(2) * c[0]);
        }
        return defined_only(c);
    }

    // t' = a' (1 + t^2), with s = 1 + t^2 built alongside.
    static series<T> tangent(const series<T>& a)
    {
        series<T> t(a.size());
        series<T> s(a.size());
        t[0] = A::tan(a[0]);
        s[0] = K(1) + A::sqr(t[0]);
        for (std::size_t k = 1; k < a.size(); ++k) {
            T acc = A::number(0.0);
            for (std::size_t j = 0; j < k; ++j) acc = acc + (K(int(k - j)) * s[j]) * a[k - j];
            t[k] = acc / K(int(k));
            s[k] = square_coefficient(t, k);
        }
        return t;
    }

    // tanh' = a' (1 - tanh^2), as tan with 1 - t^2.
    static series<T> hyperbolic_tangent(const series<T>& a)
    {
        series<T> t(a.size());
        series<T> s(a.size());
        t[0] = A::tanh(a[0]);
        s[0] = K(1) - A::sqr(t[0]);
        for (std::size_t k = 1; k < a.size(); ++k) {
            T acc = A::number(0.0);
            for (std::size_t j = 0; j < k; ++j) acc = acc + (K(int(k - j)) * s[j]) * a[k - j];
            t[k] = acc / K(int(k));
            s[k] = -square_coefficient(t, k);
        }
        return t;
    }

    // The inverse functions, from c' v = u' with v = sqrt(1 - a^2) (asin,
    // acos with u = -a), sqrt(a^2 + 1) (asinh), sqrt(a^2 - 1) (acosh) or
    // 1 - a^2 (atanh). Where a_0 reaches an end of the domain v_0 holds 0
    // and the coefficients are unbounded: no series is claimed there.
    static series<T> inverse_function(char kind, const series<T>& a)
    {
        series<T> w = square(a);
        const T one = K(1);
        for (std::size_t k = 0; k < w.size(); ++k) w[k] = (kind == 'k' || kind == 'j') ? w[k] : -w[k];
        if (kind == 'j') w[0] = w[0] + one;
        else if (kind == 'k') w[0] = w[0] - one;
        else w[0] = one + w[0];
        const series<T> v = kind == 'a' ? w : square_root(w);
        if (A::is_undefined(v[0])) return series<T>(a.size(), A::undefined());
        switch (kind) {
        case 's': return defined_only(integral_of_quotient(A::asin(a[0]), a, v, v[0]));
        case 'c': return defined_only(integral_of_quotient(A::acos(a[0]), negation(a), v, v[0]));
        case 'j': return integral_of_quotient(A::asinh(a[0]), a, v, v[0]);
        case 'k': return defined_only(integral_of_quotient(A::acosh(a[0]), a, v, v[0]));
        default: return defined_only(integral_of_quotient(A::atanh(a[0]), a, v, v[0]));
        }
    }

    // The value alone at order 0 and no claim beyond: a function whose
    // argument may cross its kink.
    static series<T> value_only(std::size_t size, const T& value)
    {
        series<T> c(size, A::no_claim());
        c[0] = value;
        return defined_only(c);
    }

    // abs is a or -a while a keeps its sign.
    static series<T> absolute_value(const series<T>& a)
    {
        const std::optional<int> s = A::kept_sign(a);
        if (!s) return value_only(a.size(), A::abs(a[0]));
        return *s < 0 ? negation(a) : a;
    }

    static series<T> sign(const series<T>& a)
    {
        const std::optional<int> s = A::kept_sign(a);
        if (!s) return value_only(a.size(), A::sign(a[0]));
        return constant(a.size(), A::number(*s));
    }

    // min and max are one operand while their difference keeps its sign.
    static series<T> least_or_greatest(bool least, const series<T>& a, const series<T>& b)
    {
        const std::optional<int> s = A::kept_sign(difference(a, b));
        if (!s) return value_only(a.size(), least ? A::min(a[0], b[0]) : A::max(a[0], b[0]));
        return (*s < 0) == least ? a : b;
    }

    static series<T> arc_tangent(const series<T>& a)
    {
        series<T> v = square(a);
        v[0] = K(1) + v[0];
        return integral_of_quotient(A::atan(a[0]), a, v, v[0]);
    }

    // Power with an exponent constant in time: Miller's recurrence
    //   k a_0 c_k = m sum_{j=1..k} j a_j c_{k-j} - sum_{j=1..k-1} (k-j) a_j c_{k-j}
    // divides by a_0; for an integer m, where c_0 may be 0 the series is
    // built by products instead. An exponent that varies in time gives the
    // real power exp(e log a), defined where the base is positive.
    static series<T> power(const series<T>& a, const series<T>& e)
    {
        const std::size_t size = a.size();
        if (A::is_undefined(e[0]) || A::is_undefined(a[0])) return series<T>(size, A::undefined());
        for (std::size_t k = 1; k < size; ++k)
            if (!A::is_zero(e[k])) return defined_only(exponential(product(e, logarithm(a))));
        const double m = A::lower(e[0]);
        // An exponent between two doubles that holds an integer: a base
        // that may be negative has a power there that no recurrence here
        // follows.
        if (!A::is_point(e[0]) && std::ceil(m) <= A::upper(e[0]) && A::lower(a[0]) < 0.0)
            return series<T>(size, A::no_claim());
        if (!(A::is_point(e[0]) && std::trunc(m) == m)) return real_power(a, e[0]);
        if (!(m > static_cast<double>(INT_MIN) - 1.0 && m < static_cast<double>(INT_MAX) + 1.0))
            return series<T>(size, A::no_claim());
        return integer_power(a, static_cast<int>(m));
    }

    static series<T> integer_power(const series<T>& a, int m)
    {
        series<T> c(a.size());
        c[0] = A::power(a[0], m);
        if (m == 0) return constant(a.size(), c[0]); // x^0 is 1 everywhere, 0 included
        if (A::may_be_zero(c[0]) && m >= 1) return power_by_squaring(a, m);
        // A negative power whose order-0 value may be 0 has a base that may
        // be 0: the recurrence then divides by it and claims nothing, which
        // is right for a series that has a pole there.
        return miller(a, K(m), c, a[0]);
    }

    // a^m for m >= 1 from the binary digits of m: log2(m) squares and at
    // most as many products. A product alone treats a_0 a_0 as two
    // independent factors (over [-1, 1] it is [-1, 1], the square [0, 1]):
    // each partial power keeps its value within the power of a_0, which every
    // later coefficient then inherits.
    static series<T> power_by_squaring(const series<T>& a, int m)
    {
        series<T> result, square_power = a; // square_power = a^q
        int p = 0, q = 1;                   // result = a^p
        for (unsigned rest = static_cast<unsigned>(m);;) {
            if (rest & 1u) {
                if (p == 0) {
                    result = square_power;
                } else {
                    result = product(result, square_power);
                    result[0] = A::narrower(result[0], A::power(a[0], p + q));
                }
                p += q;
            }
            rest >>= 1;
            if (rest == 0) return result;
            square_power = square(square_power);
            q *= 2;
            square_power[0] = A::narrower(square_power[0], A::power(a[0], q));
        }
    }

    // A real power is defined where the base is positive: the recurrence
    // holds there, for every exponent in the interval, and divides by that
    // part of a_0.
    static series<T> real_power(const series<T>& a, const T& m)
    {
        series<T> c(a.size());
        c[0] = A::real_power(a[0], m);
        return defined_only(miller(a, m, c, A::nonnegative(a[0])));
    }

    // Fills c_1 ... from c_0 by Miller's recurrence, dividing by k * a0.
    static series<T> miller(const series<T>& a, const T& m, series<T>& c, const T& a0)
    {
        for (std::size_t k = 1; k < c.size(); ++k) {
            T s = A::number(0.0);
            for (std::size_t j = 0; j < k; ++j) s = s + (m * K(int(k - j))) * (c[j] * a[k - j]);
            for (std::size_t i = 1; i < k; ++i) s = s - (K(int(k - i)) * c[k - i]) * a[i];
            c[k] = s / (K(int(k)) * a0);
        }
        return c;
    }

    // A function undefined at order 0 (log or sqrt of a negative base) has no
    // higher coefficients either.
    static series<T> defined_only(series<T> c)
    {
        if (A::is_undefined(c[0])) c.assign(c.size(), A::undefined());
        return c;
    }

    static series<T> of_node(const Node& node, const series<T>& a, const series<T>& b)
    {
        switch (node.type) {
        case '+': return sum(a, b);
        case '-': return difference(a, b);
        case '*': return product(a, b);
        case '/': return quotient(a, b);
        case 'P':
        case 'W': return power(a, b);
        case 'm':
        case 'M': return least_or_greatest(node.type == 'm', a, b);
        case 'H': return hyperbolic_tangent(a);
        case 's':
        case 'c':
        case 'j':
        case 'k':
        case 'a': return inverse_function(node.type, a);
        case '|': return absolute_value(a);
        case 'g': return sign(a);
        case 'N': return negation(a);
        case 'E': return exponential(a);
        case 'L': return logarithm(a);
        case 'R': return square_root(a);
        case '2': return square(a);
        case 'T': return tangent(a);
        case 'A': return arc_tangent(a);
        case 'S':
        case 'C':
        case 'i':
        case 'h': {
            series<T> S, C;
            sine_and_cosine(a, S, C, node.type == 'i' || node.type == 'h');
            return (node.type == 'S' || node.type == 'i') ? S : C;
        }
        default:
            throw std::invalid_argument(std::string("Taylor coefficients: no rule for node kind '") + node.type + "'");
        }
    }
};

// The series of the subtree rooted at `index`, n + 1 coefficients, with
// `variable(node)` giving the series of a variable node. An index that is not
// a node gives undefined coefficients, as the evaluator does.
template <class T, class Variable>
series<T> series_of_tree(const tree_t& tree, int index, int n, Variable variable)
{
    using A = arithmetic<T>;
    using R = recurrences<T>;
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    if (!is_node(tree, index)) return series<T>(size, A::undefined());

    // The operands of each node, -1 where it has none.
    auto operands = [&](const Node& node) -> std::pair<int, int> {
        if (is_binary_kind(node.type)) return {node.gauche, node.droite};
        if (is_unary_kind(node.type)) return {node.gauche, -1};
        return {-1, -1};
    };

    std::vector<char> reached(static_cast<std::size_t>(index) + 1, 0);
    reached[index] = 1;
    for (int k = index; k >= 0; --k) {
        if (!reached[k]) continue;
        const auto [left, right] = operands(tree[k]);
        for (const int operand : {left, right}) {
            if (!is_node(tree, operand)) continue;
            if (operand >= k) throw std::invalid_argument("Taylor coefficients: an operand stands after its node");
            reached[operand] = 1;
        }
    }

    std::vector<series<T>> value(static_cast<std::size_t>(index) + 1);
    const series<T> undefined(size, A::undefined());
    auto series_at = [&](int i) -> const series<T>& { return is_node(tree, i) ? value[i] : undefined; };
    for (int k = 0; k <= index; ++k) {
        if (!reached[k]) continue;
        const Node& node = tree[k];
        if (node.type == 'V') {
            value[k] = variable(node);
        } else if (node.type == 'r') {
            value[k] = R::constant(size, A::constant(node));
        } else if (is_unary_kind(node.type) || is_binary_kind(node.type)) {
            const auto [left, right] = operands(node);
            value[k] = R::of_node(node, series_at(left), right == -1 ? undefined : series_at(right));
        } else {
            value[k] = R::of_node(node, undefined, undefined); // throws: no rule
        }
    }
    return value[index];
}

} // namespace

std::vector<double> Taylor(const tree_t& tree, int index, const domain& box, int order)
{
    if (order < 1) throw std::invalid_argument("Taylor: the order must be at least 1, not " + std::to_string(order));
    const std::size_t size = static_cast<std::size_t>(order) + 1;
    return series_of_tree<double>(tree, index, order, [&](const Node& node) {
        std::vector<double> c(size, 0.0);
        c[0] = box.at_or_zero(node.nom).inf();
        c[1] = 1.0;
        return c;
    });
}

std::vector<interval> Taylor_ode(const tree_t& tree, int index, const taylor& T, int n)
{
    if (n < 0) throw std::invalid_argument("Taylor_ode: the order must not be negative, not " + std::to_string(n));
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    rounding_scope upward; // one mode switch for the whole walk
    return series_of_tree<interval>(tree, index, n, [&](const Node& node) {
        std::vector<interval> c(size);
        for (std::size_t k = 0; k < size; ++k) c[k] = T.coefficient(node.nom, k);
        return c;
    });
}

std::vector<double> expression::taylor_f(const domain& box, int order) const
{
    return Taylor(arbre, static_cast<int>(arbre.size()) - 1, box, order);
}

std::vector<interval> expression::taylor_ode(const taylor& T, int n) const
{
    return Taylor_ode(arbre, static_cast<int>(arbre.size()) - 1, T, n);
}

} // namespace occlp
