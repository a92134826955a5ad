// interval: closed interval of doubles with outward rounding, in extended mode.
//
// No operation throws. The empty set and unbounded intervals flow through every
// operation: any operation with an empty operand is empty; a bound that would be
// undefined (0 * inf) makes the result the whole line. A result never has two
// infinite bounds of the same sign: [+inf, +inf] is kept as [DBL_MAX, +inf].
//
// This header is the only place that knows the arithmetic comes from
// Boost.Interval. Rounding: every operation is correct on its own (it switches
// the hardware rounding mode and restores it); inside a `rounding_scope` the
// mode is switched once for the whole scope and each operation costs a few
// nanoseconds instead of ~100. Transcendental functions are rigorous either way:
// libm's long double functions are called in round-to-nearest and the result
// is moved outward by far more than glibc's documented error before it is
// rounded outward to double.
#ifndef OCCLP_INTERVAL_H
#define OCCLP_INTERVAL_H

#include <cfenv>
#include <cmath>
#include <iosfwd>
#include <limits>

#include <boost/numeric/interval.hpp>

namespace occlp {

class interval;

// While at least one rounding_scope is alive in a thread, the FPU of that thread
// rounds upward and interval operations skip their own mode switches. Plain
// double arithmetic inside a scope is therefore NOT round-to-nearest: keep
// scopes around interval kernels only.
class rounding_scope {
public:
    rounding_scope();
    ~rounding_scope();
    rounding_scope(const rounding_scope&) = delete;
    rounding_scope& operator=(const rounding_scope&) = delete;

    static bool active() noexcept { return depth_ != 0; }

private:
    static thread_local int depth_;
    int saved_mode_ = FE_TONEAREST;
};

// Round-to-nearest for plain double arithmetic that may run inside a
// rounding_scope (grid bounds, midpoints, printing). Free when no scope is
// active.
class nearest_rounding {
public:
    nearest_rounding();
    ~nearest_rounding();
    nearest_rounding(const nearest_rounding&) = delete;
    nearest_rounding& operator=(const nearest_rounding&) = delete;

private:
    bool restore_;
    int saved_mode_ = FE_TONEAREST;
};

namespace interval_detail {

// Boost's transcendental rounding policies are not rigorous on glibc, which
// evaluates in round-to-nearest whatever the mode. We call libm's long double
// functions in round-to-nearest (their 64-bit results are within a few units
// of their last place), move the result outward by 16 such units, round it
// outward to double and clamp it to the function's range: a bound at most
// one double ulp beyond the tightest. Values exact in double (exp 0, log 1,
// sin 0, ...) stay exact.
template <class Rounding>
struct stepped_transc : Rounding {
    double exp_down(double x) { return x == 0.0 ? 1.0 : clamp_below(x > 0.0 ? 1.0 : 0.0, below(::expl, x)); }
    double exp_up(double x) { return x == 0.0 ? 1.0 : x < 0.0 ? clamp_above(1.0, above(::expl, x)) : above(::expl, x); }
    double log_down(double x) { return x == 1.0 ? 0.0 : below(::logl, x); }
    double log_up(double x) { return x == 1.0 ? 0.0 : above(::logl, x); }
    double sin_down(double x) { return x == 0.0 ? x : clamp_below(-1.0, below(::sinl, x)); }
    double sin_up(double x) { return x == 0.0 ? x : clamp_above(1.0, above(::sinl, x)); }
    double cos_down(double x) { return x == 0.0 ? 1.0 : clamp_below(-1.0, below(::cosl, x)); }
    double cos_up(double x) { return x == 0.0 ? 1.0 : clamp_above(1.0, above(::cosl, x)); }
    double tan_down(double x) { return x == 0.0 ? x : below(::tanl, x); }
    double tan_up(double x) { return x == 0.0 ? x : above(::tanl, x); }
    double atan_down(double x) { return x == 0.0 ? x : below(::atanl, x); }
    double atan_up(double x) { return x == 0.0 ? x : above(::atanl, x); }
    double sinh_down(double x) { return x == 0.0 ? x : below(::sinhl, x); }
    double sinh_up(double x) { return x == 0.0 ? x : above(::sinhl, x); }
    double cosh_down(double x) { return x == 0.0 ? 1.0 : clamp_below(1.0, below(::coshl, x)); }
    double cosh_up(double x) { return x == 0.0 ? 1.0 : above(::coshl, x); }
    double tanh_down(double x) { return x == 0.0 ? x : clamp_below(-1.0, below(::tanhl, x)); }
    double tanh_up(double x) { return x == 0.0 ? x : clamp_above(1.0, above(::tanhl, x)); }
    double asin_down(double x) { return x == 0.0 ? x : below(::asinl, x); }
    double asin_up(double x) { return x == 0.0 ? x : above(::asinl, x); }
    double acos_down(double x) { return x == 1.0 ? 0.0 : clamp_below(0.0, below(::acosl, x)); }
    double acos_up(double x) { return x == 1.0 ? 0.0 : above(::acosl, x); }
    double asinh_down(double x) { return x == 0.0 ? x : below(::asinhl, x); }
    double asinh_up(double x) { return x == 0.0 ? x : above(::asinhl, x); }
    double acosh_down(double x) { return x == 1.0 ? 0.0 : clamp_below(0.0, below(::acoshl, x)); }
    double acosh_up(double x) { return x == 1.0 ? 0.0 : above(::acoshl, x); }
    double atanh_down(double x) { return x == 0.0 ? x : below(::atanhl, x); }
    double atanh_up(double x) { return x == 0.0 ? x : above(::atanhl, x); }

private:
    long double nearest(long double (*f)(long double), double x)
    {
        typename Rounding::rounding_mode mode;
        this->get_rounding_mode(mode);
        this->to_nearest();
        const long double y = f(x);
        this->set_rounding_mode(mode);
        return y;
    }
    static constexpr int margin = 16; // units of the long double result
    double below(long double (*f)(long double), double x)
    {
        long double y = nearest(f, x);
        for (int k = 0; k < margin; ++k) y = ::nextafterl(y, -HUGE_VALL);
        double d = static_cast<double>(y);
        if (static_cast<long double>(d) > y) d = std::nextafter(d, -HUGE_VAL);
        return d;
    }
    double above(long double (*f)(long double), double x)
    {
        long double y = nearest(f, x);
        for (int k = 0; k < margin; ++k) y = ::nextafterl(y, HUGE_VALL);
        double d = static_cast<double>(y);
        if (static_cast<long double>(d) < y) d = std::nextafter(d, HUGE_VAL);
        return d;
    }
    static double clamp_below(double lo, double y) { return y < lo ? lo : y; }
    static double clamp_above(double hi, double y) { return y > hi ? hi : y; }
};

namespace bil = boost::numeric::interval_lib;
using rounding = bil::save_state<stepped_transc<bil::rounded_arith_opp<double>>>;
using policies = bil::policies<rounding, bil::checking_base<double>>;
// Each operation saves, sets and restores the rounding mode.
using protected_interval = boost::numeric::interval<double, policies>;
// Each operation assumes the mode is already upward (a live rounding_scope).
using scoped_interval = bil::unprotect<protected_interval>::type;

} // namespace interval_detail

class interval {
public:
    // [0, 0].
    constexpr interval() noexcept : lo_(0.0), hi_(0.0) {}
    // The point [x, x]; empty for NaN.
    interval(double x) noexcept; // NOLINT: a double is a point interval
    // [lo, hi]; empty when hi < lo or a bound is NaN.
    interval(double lo, double hi) noexcept;

    static interval EMPTY() noexcept;
    static interval ENTIRE() noexcept;

    double inf() const noexcept { return lo_; }
    double sup() const noexcept { return hi_; }
    // x for a point, 0 when |inf| == |sup|, else 0.5 inf + 0.5 sup in
    // round-to-nearest; NaN when empty.
    double mid() const noexcept;
    // sup - inf rounded up; NaN when empty, +inf when unbounded.
    double diam() const noexcept;
    double width() const noexcept { return diam(); }
    // The largest absolute value of an element: max(|inf|, |sup|); NaN when
    // empty.
    double mag() const noexcept { return std::fmax(std::fabs(lo_), std::fabs(hi_)); }
    bool isPoint() const noexcept { return lo_ == hi_; }
    bool isEmpty() const noexcept { return !(lo_ <= hi_); }
    bool contains(double x) const noexcept { return lo_ <= x && x <= hi_; }

    interval& operator+=(const interval& b);
    interval& operator-=(const interval& b);
    interval& operator*=(const interval& b);
    interval& operator/=(const interval& b);

private:
    struct trusted {};
    constexpr interval(double lo, double hi, trusted) noexcept : lo_(lo), hi_(hi) {}
    template <class B>
    static interval from_boost(const B& b) noexcept;
    template <class B>
    B to_boost() const noexcept
    {
        return B(lo_, hi_, true);
    }
    template <class Op>
    friend interval apply_boost(const interval& a, Op op);
    template <class Op>
    friend interval apply_boost(const interval& a, const interval& b, Op op);
    friend interval power(const interval&, int);
    friend interval operator/(const interval&, const interval&);

    double lo_;
    double hi_;
};

// Set operations. The empty interval is a subset of everything and disjoint
// from everything; hull with the empty interval is the other operand.
interval hull(const interval& a, const interval& b) noexcept;
interval intersect(const interval& a, const interval& b) noexcept;
bool subset(const interval& a, const interval& b) noexcept;
bool disjoint(const interval& a, const interval& b) noexcept;
// Same bounds (two empty intervals are equal).
bool operator==(const interval& a, const interval& b) noexcept;
bool operator!=(const interval& a, const interval& b) noexcept;

interval operator-(const interval& a) noexcept;
interval operator+(const interval& a, const interval& b);
interval operator-(const interval& a, const interval& b);
// A zero bound times an infinite bound makes the whole line.
interval operator*(const interval& a, const interval& b);
// No two-piece split: a divisor with 0 strictly inside, or 0 in both
// operands, gives the whole line; x / [0, 0] is [DBL_MAX, +inf] or
// [-inf, -DBL_MAX] by the sign of x.
interval operator/(const interval& a, const interval& b);

// Integer power; power(x, 0) is [1, 1] for every non-empty x; a negative
// exponent is the reciprocal of the positive power.
interval power(const interval& x, int n);
interval sqr(const interval& x);
// The real power x^y = exp(y ln x), defined for x > 0, and for x = 0 when
// y > 0 (where it is 0); the rest of x contributes nothing, as for sqrt and
// log. Rigorous, not tightest: the error of ln x is scaled by |y|.
interval pow(const interval& x, const interval& y);
// sqrt and log act on x ∩ [0, +inf]; log([0, 0]) is [-inf, -DBL_MAX].
interval sqrt(const interval& x);
interval log(const interval& x);
interval exp(const interval& x);
interval sin(const interval& x);
interval cos(const interval& x);
interval tan(const interval& x);
interval atan(const interval& x);
interval sinh(const interval& x);
interval cosh(const interval& x);
interval tanh(const interval& x);
// The inverse functions act on the part of x in their domain, as sqrt and
// log do: asin and acos on [-1, 1], acosh on [1, +inf), atanh on (-1, 1),
// where atanh of an end -1 or 1 is the infinite form of that side
// (atanh([1, 1]) is [DBL_MAX, +inf], as log([0, 0]) is [-inf, -DBL_MAX]).
interval asin(const interval& x);
interval acos(const interval& x);
interval asinh(const interval& x);
interval acosh(const interval& x);
interval atanh(const interval& x);
// Exact: no rounding takes part.
interval abs(const interval& x);
interval min(const interval& a, const interval& b);
interval max(const interval& a, const interval& b);
// The signs (-1, 0 or 1) of the elements of x, as an interval: [-1, 1]
// when x has elements of both signs, [0, 1] for [0, 2]. It is the slope of
// abs wherever abs has one.
interval sign(const interval& x);

// "[lo, hi]" with three significant digits (bounds rounded to nearest, so the
// text need not enclose the interval), or "[ EMPTY ]", "[ -INFTY ]",
// "[ +INFTY ]", "[ ENTIRE ]".
std::ostream& operator<<(std::ostream& os, const interval& x);

// ---------------------------------------------------------------------------
// Inline implementation: the arithmetic operators are the evaluation kernels'
// inner loop.

template <class B>
inline interval interval::from_boost(const B& b) noexcept
{
    double lo = b.lower();
    double hi = b.upper();
    // Callers only get here with non-empty operands, so a NaN bound is an
    // undefined form such as 0 * inf, not emptiness.
    if (lo != lo || hi != hi) return ENTIRE();
    if (lo == HUGE_VAL) lo = std::numeric_limits<double>::max();
    if (hi == -HUGE_VAL) hi = -std::numeric_limits<double>::max();
    return interval(lo, hi, trusted{});
}

template <class Op>
inline interval apply_boost(const interval& a, Op op)
{
    using namespace interval_detail;
    if (a.isEmpty()) return interval::EMPTY();
    if (rounding_scope::active()) return interval::from_boost(op(a.to_boost<scoped_interval>()));
    return interval::from_boost(op(a.to_boost<protected_interval>()));
}

template <class Op>
inline interval apply_boost(const interval& a, const interval& b, Op op)
{
    using namespace interval_detail;
    if (a.isEmpty() || b.isEmpty()) return interval::EMPTY();
    if (rounding_scope::active())
        return interval::from_boost(op(a.to_boost<scoped_interval>(), b.to_boost<scoped_interval>()));
    return interval::from_boost(op(a.to_boost<protected_interval>(), b.to_boost<protected_interval>()));
}

inline interval operator+(const interval& a, const interval& b)
{
    return apply_boost(a, b, [](const auto& x, const auto& y) { return x + y; });
}

inline interval operator-(const interval& a, const interval& b)
{
    return apply_boost(a, b, [](const auto& x, const auto& y) { return x - y; });
}

namespace interval_detail {
inline bool has_zero_bound(const interval& x) noexcept { return x.inf() == 0.0 || x.sup() == 0.0; }
inline bool is_unbounded(const interval& x) noexcept { return x.inf() == -HUGE_VAL || x.sup() == HUGE_VAL; }
} // namespace interval_detail

inline interval operator*(const interval& a, const interval& b)
{
    using namespace interval_detail;
    if ((is_unbounded(a) && has_zero_bound(b)) || (is_unbounded(b) && has_zero_bound(a)))
        return (a.isEmpty() || b.isEmpty()) ? interval::EMPTY() : interval::ENTIRE();
    return apply_boost(a, b, [](const auto& x, const auto& y) { return x * y; });
}

inline interval& interval::operator+=(const interval& b) { return *this = *this + b; }
inline interval& interval::operator-=(const interval& b) { return *this = *this - b; }
inline interval& interval::operator*=(const interval& b) { return *this = *this * b; }
inline interval& interval::operator/=(const interval& b) { return *this = *this / b; }

} // namespace occlp

#endif
