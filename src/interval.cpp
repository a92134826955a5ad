/*
 * Interval arithmetic on doubles: bounds are rounded outwards, so that a result encloses the
 * values the operation can take. The set operations work on the ends directly, while most
 * arithmetic and the elementary functions go through Boost, after the cases handled here: empty
 * operands, divisors containing 0, arguments outside a function's domain and unbounded angles. The
 * empty interval has NaN ends, and an infinite value is held as the half-line beyond the largest
 * double. A rounding_scope keeps the processor rounding upwards across many operations; code that
 * needs ordinary rounding inside it opens a nearest_rounding.
 */
#include "interval.h"

#include <climits>
#include <ostream>

// Counted per thread because the floating-point rounding mode belongs to the thread.
thread_local int rounding_scope::depth_ = 0;

rounding_scope::rounding_scope()
{
    // Only the outermost scope saves and switches the mode; nested ones just count, and the mode
    // returns when the last one closes.
    if (depth_++ == 0) {
        saved_mode_ = std::fegetround();
        std::fesetround(FE_UPWARD);
    }
}

rounding_scope::~rounding_scope()
{
    if (--depth_ == 0) std::fesetround(saved_mode_);
}

nearest_rounding::nearest_rounding() : restore_(rounding_scope::active())
{
    // Outside a rounding_scope the mode is left as it is, and the destructor then has nothing to
    // restore.
    if (restore_) {
        saved_mode_ = std::fegetround();
        std::fesetround(FE_TONEAREST);
    }
}

nearest_rounding::~nearest_rounding()
{
    if (restore_) std::fesetround(saved_mode_);
}

namespace {

constexpr double max_double = std::numeric_limits<double>::max();

// Runs `body` with the Boost rounding object that fits the current context:
// one that switches the mode itself, or the live rounding_scope's.
template <class Body>
auto with_rounding(Body body)
{
    using namespace interval_detail;
    if (rounding_scope::active()) {
        scoped_interval::traits_type::rounding rnd;
        return body(rnd);
    }
    protected_interval::traits_type::rounding rnd;
    return body(rnd);
}

} // namespace

interval::interval(double x) noexcept : lo_(x), hi_(x)
{
    // No interval is a point at infinity: +inf becomes [max_double, +inf] and -inf becomes [-inf,
    // -max_double].
    if (x != x)
        *this = EMPTY();
    else if (x == HUGE_VAL)
        lo_ = max_double;
    else if (x == -HUGE_VAL)
        hi_ = -max_double;
}

interval::interval(double lo, double hi) noexcept : lo_(lo), hi_(hi)
{
    // The negated test catches NaN ends as well as reversed ones; intersect relies on the latter.
    if (!(lo <= hi))
        *this = EMPTY();
    else if (lo == HUGE_VAL)
        lo_ = max_double;
    else if (hi == -HUGE_VAL)
        hi_ = -max_double;
}

interval interval::EMPTY() noexcept
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The checking constructor turns NaN ends into EMPTY(), so going through it here would recurse
    // without end.
    return interval(nan, nan, trusted{});
}

interval interval::ENTIRE() noexcept { return interval(-HUGE_VAL, HUGE_VAL, trusted{}); }

double interval::mid() const noexcept
{
    if (isEmpty()) return std::numeric_limits<double>::quiet_NaN();
    if (isPoint()) return lo_;
    // Besides symmetric intervals this covers ENTIRE, where the formula below would add -inf and
    // +inf and give NaN.
    if (std::fabs(lo_) == std::fabs(hi_)) return 0.0;
    nearest_rounding nearest;
    // Each end is halved before adding because the sum could overflow: for [1e308, 1.5e308] it
    // would be infinite, while the halves give 1.25e308.
    return 0.5 * lo_ + 0.5 * hi_;
}

double interval::diam() const noexcept
{
    if (isEmpty()) return std::numeric_limits<double>::quiet_NaN();
    // Rounded up, so the width is never understated.
    return with_rounding([this](auto& rnd) { return rnd.sub_up(hi_, lo_); });
}

interval hull(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return interval(std::fmin(a.inf(), b.inf()), std::fmax(a.sup(), b.sup()));
}

interval intersect(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty() || b.isEmpty()) return interval::EMPTY();
    // Disjoint operands give reversed ends, which the constructor makes empty: [0, 1] and [2, 3]
    // lead to (2, 1).
    return interval(std::fmax(a.inf(), b.inf()), std::fmin(a.sup(), b.sup()));
}

bool subset(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty()) return true;
    // If only b is empty, its NaN ends make both comparisons false, as they should be.
    return b.inf() <= a.inf() && a.sup() <= b.sup();
}

bool disjoint(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty() || b.isEmpty()) return true;
    // The comparisons are strict: [0, 1] and [1, 2] share the point 1 and are not disjoint.
    return a.sup() < b.inf() || b.sup() < a.inf();
}

bool operator==(const interval& a, const interval& b) noexcept
{
    // Two empty intervals are equal although their NaN ends would compare unequal.
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
    return a.inf() == b.inf() && a.sup() == b.sup();
}

bool operator!=(const interval& a, const interval& b) noexcept { return !(a == b); }

interval operator-(const interval& a) noexcept
{
    if (a.isEmpty()) return a;
    return interval(-a.sup(), -a.inf());
}

interval operator/(const interval& a, const interval& b)
{
    if (a.isEmpty() || b.isEmpty()) return interval::EMPTY();
    if (!b.contains(0.0)) return apply_boost(a, b, [](const auto& x, const auto& y) { return x / y; });
    if (a.contains(0.0)) return interval::ENTIRE();
    // With 0 inside the divisor the quotients form two half-lines, and the one interval that holds
    // both is the whole line.
    if (b.inf() < 0.0 && 0.0 < b.sup()) return interval::ENTIRE();
    const bool a_positive = a.inf() > 0.0;
    // From here on a excludes 0, so its sign decides on which side the quotient goes to infinity.
    if (b.inf() == 0.0 && b.sup() == 0.0)
        return a_positive ? interval(max_double, HUGE_VAL) : interval(-HUGE_VAL, -max_double);
    // One end of the divisor is 0: the quotient is a half-line whose finite
    // end comes from the other end of the divisor.
    return with_rounding([&](auto& rnd) {
        // [1, 2] / [0, 4] gives [0.25, +inf]; with the divisor [-4, 0] below it gives [-inf,
        // -0.25]. The finite end is rounded away from the half-line.
        if (b.inf() == 0.0) // b = [0, d]
            return a_positive ? interval(rnd.div_down(a.inf(), b.sup()), HUGE_VAL)
                              : interval(-HUGE_VAL, rnd.div_up(a.sup(), b.sup()));
        // b = [d, 0]
        return a_positive ? interval(-HUGE_VAL, rnd.div_up(a.inf(), b.inf()))
                          : interval(rnd.div_down(a.sup(), b.inf()), HUGE_VAL);
    });
}

namespace {

// x^n for n >= 1, where n may be 2^31 (the magnitude of INT_MIN).
interval positive_power(const interval& x, long long n)
{
    // Boost's exponent is an int, so 2^31 is split into the square of the power 2^30; it is even,
    // so the halving loses nothing.
    if (n > INT_MAX) return sqr(positive_power(x, n / 2));
    const int k = static_cast<int>(n);
    return apply_boost(x, [k](const auto& y) { return boost::numeric::pow(y, k); });
}

} // namespace

interval power(const interval& x, int n)
{
    if (x.isEmpty()) return x;
    if (n == 0) return interval(1.0);
    if (n > 0) return positive_power(x, n);
    // The exponent is widened before the sign change because -INT_MIN overflows an int. The
    // division deals with a base reaching 0: [0, 2]^-1 is [0.5, +inf].
    return interval(1.0) / positive_power(x, -static_cast<long long>(n));
}

interval pow(const interval& x, const interval& y)
{
    if (x.isEmpty() || y.isEmpty()) return interval::EMPTY();
    // The negative part of the base is dropped, so a wholly negative base gives the empty interval
    // even for an integer exponent; power handles those.
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    if (domain_part.isEmpty()) return domain_part;
    if (domain_part.sup() == 0.0) return y.sup() > 0.0 ? interval(0.0) : interval::EMPTY();
    // A base reaching 0 has ln x = -inf there: exp(y * -inf) gives the limit
    // 0 for y > 0 and +inf for y < 0, as x^y does.
    return exp(y * log(domain_part));
}

interval sqr(const interval& x)
{
    // Squaring keeps both factors equal: [-1, 2] gives [0, 4], where the product x * x would give
    // [-2, 4].
    return apply_boost(x, [](const auto& y) { return boost::numeric::square(y); });
}

interval sqrt(const interval& x)
{
    // Only the part of x in the domain counts: [-1, 4] gives [0, 2].
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    return apply_boost(domain_part, [](const auto& y) { return boost::numeric::sqrt(y); });
}

interval log(const interval& x)
{
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    // Only the point 0 is left of x, and its logarithm takes the form that the constructors give
    // to -inf.
    if (domain_part.sup() == 0.0) return interval(-HUGE_VAL, -max_double);
    return apply_boost(domain_part, [](const auto& y) { return boost::numeric::log(y); });
}

interval exp(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::exp(y); });
}

// Boost reduces the argument with interval arithmetic, which has no meaning
// for an infinite bound: an unbounded argument covers whole periods.
interval sin(const interval& x)
{
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval(-1.0, 1.0);
    return apply_boost(x, [](const auto& y) { return boost::numeric::sin(y); });
}

interval cos(const interval& x)
{
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval(-1.0, 1.0);
    return apply_boost(x, [](const auto& y) { return boost::numeric::cos(y); });
}

interval tan(const interval& x)
{
    // An unbounded argument crosses poles of the tangent, so no finite bound holds.
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval::ENTIRE();
    return apply_boost(x, [](const auto& y) { return boost::numeric::tan(y); });
}

interval atan(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::atan(y); });
}

interval sinh(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::sinh(y); });
}

interval cosh(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::cosh(y); });
}

std::ostream& operator<<(std::ostream& os, const interval& x)
{
    // The special forms are tested on the exact ends, before rounding to three digits makes them
    // unrecognisable.
    if (x.isEmpty()) return os << "[ EMPTY ]";
    if (x.inf() == -HUGE_VAL && x.sup() == HUGE_VAL) return os << "[ ENTIRE ]";
    if (x.inf() == -HUGE_VAL && x.sup() == -max_double) return os << "[ -INFTY ]";
    if (x.inf() == max_double && x.sup() == HUGE_VAL) return os << "[ +INFTY ]";
    // The digits must not depend on the upward mode of a surrounding scope. Three digits are for
    // reading only and do not enclose: [0, 1.004] prints as [0, 1].
    nearest_rounding nearest;
    const std::streamsize saved_precision = os.precision(3);
    os << '[' << x.inf() << ", " << x.sup() << ']';
    os.precision(saved_precision);
    return os;
}
