#include "occlp/interval/interval.h"

#include <algorithm>
#include <climits>
#include <ostream>

namespace occlp {

thread_local int rounding_scope::depth_ = 0;

rounding_scope::rounding_scope()
{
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
    if (x != x)
        *this = EMPTY();
    else if (x == HUGE_VAL)
        lo_ = max_double;
    else if (x == -HUGE_VAL)
        hi_ = -max_double;
}

interval::interval(double lo, double hi) noexcept : lo_(lo), hi_(hi)
{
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
    return interval(nan, nan, trusted{});
}

interval interval::ENTIRE() noexcept { return interval(-HUGE_VAL, HUGE_VAL, trusted{}); }

double interval::mid() const noexcept
{
    if (isEmpty()) return std::numeric_limits<double>::quiet_NaN();
    if (isPoint()) return lo_;
    if (std::fabs(lo_) == std::fabs(hi_)) return 0.0;
    nearest_rounding nearest;
    return 0.5 * lo_ + 0.5 * hi_;
}

double interval::diam() const noexcept
{
    if (isEmpty()) return std::numeric_limits<double>::quiet_NaN();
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
    return interval(std::fmax(a.inf(), b.inf()), std::fmin(a.sup(), b.sup()));
}

bool subset(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty()) return true;
    return b.inf() <= a.inf() && a.sup() <= b.sup();
}

bool disjoint(const interval& a, const interval& b) noexcept
{
    if (a.isEmpty() || b.isEmpty()) return true;
    return a.sup() < b.inf() || b.sup() < a.inf();
}

bool operator==(const interval& a, const interval& b) noexcept
{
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
    if (b.inf() < 0.0 && 0.0 < b.sup()) return interval::ENTIRE();
    const bool a_positive = a.inf() > 0.0;
    if (b.inf() == 0.0 && b.sup() == 0.0)
        return a_positive ? interval(max_double, HUGE_VAL) : interval(-HUGE_VAL, -max_double);
    // One end of the divisor is 0: the quotient is a half-line whose finite
    // end comes from the other end of the divisor.
    return with_rounding([&](auto& rnd) {
        if (b.inf() == 0.0) // b = [0, d]
            return a_positive ? interval(rnd.div_down(a.inf(), b.sup()), HUGE_VAL)
                              : interval(-HUGE_VAL, rnd.div_up(a.sup(), b.sup()));
        // b = [d, 0]
        return a_positive ? interval(-HUGE_VAL, rnd.div_up(a.inf(), b.inf()))
                          : interval(rnd.div_down(a.sup(), b.inf()), HUGE_VAL);
    });
}

namespace {

// |v|^n for n >= 1 in long double, rounded up (or down), by squaring and
// multiplying; then rounded to double the same way. The 64-bit products keep
// the accumulated error far below a double ulp, so the bound is the tightest
// or one ulp beyond it. Runs in upward rounding: a product rounded down is
// the negated upward product of the negated factor.
double magnitude_power(double v, long long n, bool upper)
{
    auto times = [upper](long double a, long double b) { return upper ? a * b : -((-a) * b); };
    long double base = std::fabs(static_cast<long double>(v)), result = 1.0L;
    for (long long k = n; k > 0; k >>= 1) {
        if (k & 1) result = times(result, base);
        if (k > 1) base = times(base, base);
    }
    return upper ? static_cast<double>(result) : -static_cast<double>(-result);
}

// x^n for n >= 1, where n may be 2^31 (the magnitude of INT_MIN): monotone
// for odd n, falling then rising through 0 for even n.
interval tight_positive_power(const interval& x, long long n)
{
    const double a = x.inf(), b = x.sup();
    const rounding_scope upward;
    auto up = [n](double v) { return magnitude_power(v, n, true); };
    auto down = [n](double v) { return magnitude_power(v, n, false); };
    if (n % 2 == 1) {
        const double lo = a >= 0.0 ? down(a) : -up(a);
        const double hi = b >= 0.0 ? up(b) : -down(b);
        return interval(lo, hi);
    }
    if (a >= 0.0) return interval(down(a), up(b));
    if (b <= 0.0) return interval(down(b), up(a));
    return interval(0.0, up(std::max(-a, b)));
}

} // namespace

// Powers 1 to 5 keep Boost's repeated products (a few ulps wide): the
// exported linear program is made of them and stays the same to the bit.
constexpr int boost_powers_up_to = 5;

interval power(const interval& x, int n)
{
    if (x.isEmpty()) return x;
    if (n == 0) return interval(1.0);
    if (n <= boost_powers_up_to && n > 0)
        return apply_boost(x, [n](const auto& y) { return boost::numeric::pow(y, n); });
    if (n > 0) return tight_positive_power(x, n);
    return interval(1.0) / tight_positive_power(x, -static_cast<long long>(n));
}

interval pow(const interval& x, const interval& y)
{
    if (x.isEmpty() || y.isEmpty()) return interval::EMPTY();
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    if (domain_part.isEmpty()) return domain_part;
    if (domain_part.sup() == 0.0) return y.sup() > 0.0 ? interval(0.0) : interval::EMPTY();
    // A base reaching 0 has ln x = -inf there: exp(y * -inf) gives the limit
    // 0 for y > 0 and +inf for y < 0, as x^y does.
    return exp(y * log(domain_part));
}

interval sqr(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::square(y); });
}

interval sqrt(const interval& x)
{
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    return apply_boost(domain_part, [](const auto& y) { return boost::numeric::sqrt(y); });
}

interval log(const interval& x)
{
    const interval domain_part = intersect(x, interval(0.0, HUGE_VAL));
    if (domain_part.sup() == 0.0) return interval(-HUGE_VAL, -max_double);
    return apply_boost(domain_part, [](const auto& y) { return boost::numeric::log(y); });
}

interval exp(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::exp(y); });
}

namespace {

// A function that rises to the maximum 1 and falls to the minimum -1 (sin,
// cos), over x: its slope's rigorous enclosure decides where it is
// monotone, and `coarse`, its own rigorous enclosure, whether an extremum
// may lie inside. Boost reduces the argument with interval arithmetic, which
// makes those enclosures wide near multiples of pi/2 and at large
// arguments, so they decide the case and the bounds come from the ends.
template <class Down, class Up>
interval wave(const interval& x, const interval& slope, const interval& coarse, Down down, Up up)
{
    const double a = x.inf(), b = x.sup();
    if (slope.inf() > 0.0) return interval(down(a), up(b));
    if (slope.sup() < 0.0) return interval(down(b), up(a));
    double lo = std::min(down(a), down(b)), hi = std::max(up(a), up(b));
    if (coarse.sup() >= 1.0) hi = 1.0;
    if (coarse.inf() <= -1.0) lo = -1.0;
    return intersect(interval(lo, hi), coarse);
}

interval boost_sin(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::sin(y); });
}

interval boost_cos(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::cos(y); });
}

} // namespace

// An unbounded argument covers whole periods; an interval of 7 or more
// (beyond 2 pi) does too, and Boost's enclosure is [-1, 1] there.
interval sin(const interval& x)
{
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval(-1.0, 1.0);
    if (x.isEmpty() || !(x.sup() - x.inf() < 7.0)) return boost_sin(x);
    return with_rounding([&](auto& rnd) {
        return wave(
            x, boost_cos(x), boost_sin(x), [&](double v) { return rnd.sin_down(v); },
            [&](double v) { return rnd.sin_up(v); });
    });
}

interval cos(const interval& x)
{
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval(-1.0, 1.0);
    if (x.isEmpty() || !(x.sup() - x.inf() < 7.0)) return boost_cos(x);
    return with_rounding([&](auto& rnd) {
        return wave(
            x, -boost_sin(x), boost_cos(x), [&](double v) { return rnd.cos_down(v); },
            [&](double v) { return rnd.cos_up(v); });
    });
}

// tan rises between its poles: where Boost's enclosure is bounded no pole
// lies inside, and the ends give the bounds.
interval tan(const interval& x)
{
    if (interval_detail::is_unbounded(x)) return x.isEmpty() ? x : interval::ENTIRE();
    const interval coarse = apply_boost(x, [](const auto& y) { return boost::numeric::tan(y); });
    if (coarse.isEmpty() || interval_detail::is_unbounded(coarse)) return coarse;
    return with_rounding(
        [&](auto& rnd) { return intersect(interval(rnd.tan_down(x.inf()), rnd.tan_up(x.sup())), coarse); });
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

interval tanh(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::tanh(y); });
}

// Boost's empty result would read as an undefined form (the whole line):
// the domain is cut here. Its ends at -1 and 1 are pi / 2 and pi rounded
// outward.
interval asin(const interval& x)
{
    return apply_boost(intersect(x, interval(-1.0, 1.0)), [](const auto& y) { return boost::numeric::asin(y); });
}

interval acos(const interval& x)
{
    return apply_boost(intersect(x, interval(-1.0, 1.0)), [](const auto& y) { return boost::numeric::acos(y); });
}

interval asinh(const interval& x)
{
    return apply_boost(x, [](const auto& y) { return boost::numeric::asinh(y); });
}

interval acosh(const interval& x)
{
    return apply_boost(intersect(x, interval(1.0, HUGE_VAL)), [](const auto& y) { return boost::numeric::acosh(y); });
}

interval atanh(const interval& x)
{
    const interval domain_part = intersect(x, interval(-1.0, 1.0));
    if (domain_part.isEmpty()) return domain_part;
    return with_rounding([&](auto& rnd) {
        const double lo = domain_part.inf() == -1.0 ? -HUGE_VAL : rnd.atanh_down(domain_part.inf());
        const double hi = domain_part.sup() == 1.0 ? HUGE_VAL : rnd.atanh_up(domain_part.sup());
        return interval(lo, hi);
    });
}

interval abs(const interval& x)
{
    if (x.isEmpty() || x.inf() >= 0.0) return x;
    if (x.sup() <= 0.0) return -x;
    return interval(0.0, std::fmax(-x.inf(), x.sup()));
}

interval min(const interval& a, const interval& b)
{
    if (a.isEmpty() || b.isEmpty()) return interval::EMPTY();
    return interval(std::fmin(a.inf(), b.inf()), std::fmin(a.sup(), b.sup()));
}

interval max(const interval& a, const interval& b)
{
    if (a.isEmpty() || b.isEmpty()) return interval::EMPTY();
    return interval(std::fmax(a.inf(), b.inf()), std::fmax(a.sup(), b.sup()));
}

interval sign(const interval& x)
{
    if (x.isEmpty()) return x;
    auto sign_of = [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; };
    return interval(sign_of(x.inf()), sign_of(x.sup()));
}

std::ostream& operator<<(std::ostream& os, const interval& x)
{
    if (x.isEmpty()) return os << "[ EMPTY ]";
    if (x.inf() == -HUGE_VAL && x.sup() == HUGE_VAL) return os << "[ ENTIRE ]";
    if (x.inf() == -HUGE_VAL && x.sup() == -max_double) return os << "[ -INFTY ]";
    if (x.inf() == max_double && x.sup() == HUGE_VAL) return os << "[ +INFTY ]";
    nearest_rounding nearest;
    const std::streamsize saved_precision = os.precision(3);
    os << '[' << x.inf() << ", " << x.sup() << ']';
    os.precision(saved_precision);
    return os;
}

} // namespace occlp
