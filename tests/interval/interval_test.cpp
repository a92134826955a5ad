/*
 * Checks interval arithmetic in three ways: fixed examples, a table of results for empty,
 * unbounded and zero-divisor operands, and random points whose enclosures must contain the value
 * MPFR computes at 256 bits. Enclosures depend on outward rounding, so the tests also cover the
 * floating-point mode. A rounding_scope holds the mode upward; it must not alter a single bound,
 * and the mode must return to nearest once the outermost scope ends.
 */
#include "occlp/interval/interval.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <mpfr.h>

using namespace occlp;

namespace {

const double inf = HUGE_VAL;
// At namespace scope these can be used by the table's lambdas that capture nothing; only those
// using the local a and na need a capture.
const interval EMPTY = interval::EMPTY();
const interval ENTIRE = interval::ENTIRE();

std::string text(const interval& x)
{
    std::ostringstream os;
    os << x;
    return os.str();
}

// Same bounds, or both empty.
void expect_same(const interval& expected, const interval& actual, const std::string& what)
{
    EXPECT_TRUE(expected == actual) << what << ": expected " << expected.inf() << ", " << expected.sup() << " got "
                                    << actual.inf() << ", " << actual.sup();
}

TEST(Interval, ConstructionAndQueries)
{
    EXPECT_TRUE(interval() == interval(0.0, 0.0));
    EXPECT_TRUE(interval(2.5) == interval(2.5, 2.5));
    // Reversed bounds are not swapped: they mean the empty set, as does a NaN in either position.
    // Callers with unordered values must sort them first.
    EXPECT_TRUE(interval(2.0, 1.0).isEmpty());
    EXPECT_TRUE(interval(NAN, 1.0).isEmpty());
    EXPECT_TRUE(interval(0.0, NAN).isEmpty());
    EXPECT_TRUE(interval(NAN).isEmpty());
    // Infinity is a bound, never a member. An interval with both bounds at infinity therefore
    // becomes the reals beyond the largest double, which is also why interval(inf) is not a point
    // below.
    EXPECT_TRUE(interval(inf, inf) == interval(DBL_MAX, inf));
    EXPECT_TRUE(interval(-inf, -inf) == interval(-inf, -DBL_MAX));

    EXPECT_TRUE(interval(1.0).isPoint());
    EXPECT_FALSE(EMPTY.isPoint());
    EXPECT_FALSE(interval(inf).isPoint());

    EXPECT_EQ(interval(3.0).mid(), 3.0);
    EXPECT_EQ(interval(-2.0, 2.0).mid(), 0.0);
    // Averaging the two infinities would give NaN, so the unbounded interval has a midpoint fixed
    // at 0.
    EXPECT_EQ(ENTIRE.mid(), 0.0);
    EXPECT_EQ(interval(1.0, 2.0).mid(), 1.5);
    // The width here is 1.5 * DBL_MAX, which is not representable. Halving each bound first stays
    // finite: -DBL_MAX/2 + DBL_MAX/4 = -DBL_MAX/4.
    EXPECT_EQ(interval(-DBL_MAX, DBL_MAX / 2).mid(), -DBL_MAX / 4); // no overflow
    EXPECT_TRUE(std::isnan(EMPTY.mid()));

    EXPECT_EQ(interval(1.0, 3.0).diam(), 2.0);
    // Subtracting 0 is exact, so equality can be asked for here; the next width is inexact and may
    // only be bounded from below.
    EXPECT_EQ(interval(0.0, 0.1).width(), 0.1);
    EXPECT_GE(interval(-0.1, 0.2).diam(), 0.3); // rounded up
    EXPECT_EQ(interval(0.0, inf).diam(), inf);
    EXPECT_TRUE(std::isnan(EMPTY.diam()));
}

TEST(Interval, SetOperations)
{
    // Empty is neutral for the hull but absorbs everything in an intersection.
    expect_same(interval(1.0, 2.0), hull(EMPTY, interval(1.0, 2.0)), "hull with empty");
    expect_same(interval(0.0, 5.0), hull(interval(0.0, 1.0), interval(4.0, 5.0)), "hull");
    expect_same(EMPTY, intersect(EMPTY, interval(1.0, 2.0)), "intersect with empty");
    expect_same(EMPTY, intersect(interval(0.0, 1.0), interval(2.0, 3.0)), "disjoint intersect");
    // Bounds are closed, so intervals that share only the end 1 meet in a point and do not count
    // as disjoint.
    expect_same(interval(1.0, 1.0), intersect(interval(0.0, 1.0), interval(1.0, 3.0)), "touching");
    // Empty is a subset of the other interval and also disjoint from it, so neither relation rules
    // out the other.
    EXPECT_TRUE(subset(EMPTY, interval(1.0, 2.0)));
    EXPECT_TRUE(subset(interval(0.2, 0.3), interval(0.0, 1.0)));
    EXPECT_FALSE(subset(interval(0.0, 1.0), interval(0.0, 0.5)));
    EXPECT_TRUE(disjoint(EMPTY, interval(1.0, 2.0)));
    EXPECT_FALSE(disjoint(interval(0.0, 1.0), interval(1.0, 2.0)));
    EXPECT_TRUE(disjoint(interval(0.0, 1.0), interval(1.5, 2.0)));
}

// One table row. The computation is stored as a callable and run in the loop, where its label can
// be attached to a mismatch.
struct Case {
    std::string what;
    // Rows that end in .inf() return a double, which converts to a point interval, so they compare
    // the lower bound alone.
    std::function<interval()> compute;
    interval expected;
};

TEST(Interval, ExtendedModeTable)
{
    const interval a(1.0, 2.0), na(-2.0, -1.0);
    // Where 0 meets infinity, or both operands of a division contain 0, the result is the whole
    // line: [0, 1] * [1, inf] is not [0, inf]. With a nonzero numerator and 0 at one end of the
    // divisor, one side stays bounded: [1, 2] / [0, 2] starts at 1/2. Arguments outside a
    // function's domain are cut away first, so sqrt([-1, 4]) is [0, 2] and a wholly negative
    // argument gives empty. INT_MIN is tried as an exponent because its negation does not fit in
    // an int.
    const std::vector<Case> cases = {
        {"empty + x", [] { return EMPTY + interval(1.0); }, EMPTY},
        {"x * empty", [] { return interval(0.0, 1.0) * EMPTY; }, EMPTY},
        {"-empty", [] { return -EMPTY; }, EMPTY},
        {"exp(empty)", [] { return exp(EMPTY); }, EMPTY},
        {"power(empty, 0)", [] { return power(EMPTY, 0); }, EMPTY},
        {"[0,1]*[1,inf]", [] { return interval(0.0, 1.0) * interval(1.0, inf); }, ENTIRE},
        {"[0,0]*entire", [] { return interval(0.0) * ENTIRE; }, ENTIRE},
        {"[1,2]*[-3,4]", [&] { return a * interval(-3.0, 4.0); }, interval(-6.0, 8.0)},
        {"[0,1]/[0,2]", [] { return interval(0.0, 1.0) / interval(0.0, 2.0); }, ENTIRE},
        {"[0,0]/[0,0]", [] { return interval(0.0) / interval(0.0); }, ENTIRE},
        {"[1,2]/[-1,1]", [&] { return a / interval(-1.0, 1.0); }, ENTIRE},
        {"[1,2]/[0,2]", [&] { return a / interval(0.0, 2.0); }, interval(0.5, inf)},
        {"[-2,-1]/[0,2]", [&] { return na / interval(0.0, 2.0); }, interval(-inf, -0.5)},
        {"[1,2]/[-2,0]", [&] { return a / interval(-2.0, 0.0); }, interval(-inf, -0.5)},
        {"[-2,-1]/[-2,0]", [&] { return na / interval(-2.0, 0.0); }, interval(0.5, inf)},
        {"[1,2]/[0,0]", [&] { return a / interval(0.0); }, interval(DBL_MAX, inf)},
        {"[-2,-1]/[0,0]", [&] { return na / interval(0.0); }, interval(-inf, -DBL_MAX)},
        {"[1,2]/[4,8]", [&] { return a / interval(4.0, 8.0); }, interval(0.125, 0.5)},
        {"sqrt([-1,4])", [] { return sqrt(interval(-1.0, 4.0)); }, interval(0.0, 2.0)},
        {"sqrt([-2,-1])", [&] { return sqrt(na); }, EMPTY},
        {"log([-2,-1])", [&] { return log(na); }, EMPTY},
        {"log([0,0])", [] { return log(interval(0.0)); }, interval(-inf, -DBL_MAX)},
        {"power([0,0],0)", [] { return power(interval(0.0), 0); }, interval(1.0)},
        {"power(entire,0)", [] { return power(ENTIRE, 0); }, interval(1.0)},
        {"power([0,0],-1)", [] { return power(interval(0.0), -1); }, interval(DBL_MAX, inf)},
        {"power([-1,2],-1)", [] { return power(interval(-1.0, 2.0), -1); }, ENTIRE},
        {"power([-1,2],-2)", [] { return power(interval(-1.0, 2.0), -2); }, interval(0.25, inf)},
        {"power([-2,-1],3)", [&] { return power(na, 3); }, interval(-8.0, -1.0)},
        {"power([-1,2],2)", [] { return power(interval(-1.0, 2.0), 2); }, interval(0.0, 4.0)},
        {"power([2,4],-2)", [] { return power(interval(2.0, 4.0), -2); }, interval(0.0625, 0.25)},
        {"power([0.5,1],INT_MIN)", [] { return power(interval(0.5, 1.0), INT_MIN); }, interval(1.0, inf)},
        {"power([1,1],INT_MIN)", [] { return power(interval(1.0), INT_MIN); }, interval(1.0)},
        {"power([-1,-1],INT_MAX)", [] { return power(interval(-1.0), INT_MAX); }, interval(-1.0)},
        {"sqr([-3,2])", [] { return sqr(interval(-3.0, 2.0)); }, interval(0.0, 9.0)},
        {"exp([-inf,0]).inf", [] { return exp(interval(-inf, 0.0)).inf(); }, interval(0.0)},
        {"sin(entire)", [] { return sin(ENTIRE); }, interval(-1.0, 1.0)},
        {"cos([0,7])", [] { return cos(interval(0.0, 7.0)); }, interval(-1.0, 1.0)},
        {"tan([1,2])", [] { return tan(interval(1.0, 2.0)); }, ENTIRE},
        {"cosh([-1,0])", [] { return cosh(interval(-1.0, 0.0)).inf(); }, interval(1.0)},
        {"inf - inf", [] { return interval(0.0, inf) - interval(0.0, inf); }, ENTIRE},
    };
    // expect_same does not abort, so one wrong row does not hide those after it.
    for (const Case& c : cases) expect_same(c.expected, c.compute(), c.what);
}

TEST(Interval, TranscendentalEnclosuresOfIntervals)
{
    // Monotonicity and extrema are handled, and the enclosures are tight.
    const interval s = sin(interval(1.0, 2.0)); // max at pi/2
    EXPECT_EQ(s.sup(), 1.0);
    EXPECT_NEAR(s.inf(), std::sin(1.0), 1e-14);
    const interval c = cos(interval(3.0, 3.5)); // min at pi
    EXPECT_EQ(c.inf(), -1.0);
    // The ends give about -0.990 and -0.936; the larger, at 3.5, is the upper bound.
    EXPECT_NEAR(c.sup(), std::cos(3.5), 1e-14);
    // Results that are exact in the reals are still widened by a few ulps.
    const interval log_one = log(interval(1.0));
    EXPECT_TRUE(log_one.contains(0.0));
    // An ulp next to 0 is subnormal, so a widening of a few ulps stays far below 1e-300.
    EXPECT_LT(log_one.diam(), 1e-300);
    // [-1, 1] lies between the poles at -pi/2 and pi/2, so tan is increasing on it. The table's
    // [1, 2] crosses a pole and gives the whole line instead.
    const interval t = tan(interval(-1.0, 1.0));
    EXPECT_NEAR(t.sup(), std::tan(1.0), 1e-14);
    EXPECT_TRUE(subset(atan(ENTIRE), interval(-1.5708, 1.5708)));
    // 0 lies inside, so the minimum is cosh(0) = 1 and neither end supplies the lower bound.
    EXPECT_EQ(cosh(interval(-2.0, 1.0)).inf(), 1.0);
}

TEST(Interval, PrintedForms)
{
    EXPECT_EQ(text(EMPTY), "[ EMPTY ]");
    EXPECT_EQ(text(ENTIRE), "[ ENTIRE ]");
    // Division by the point 0 yields [DBL_MAX, inf], which has a printed form of its own; other
    // intervals with an infinite end print both bounds.
    EXPECT_EQ(text(interval(1.0) / interval(0.0)), "[ +INFTY ]");
    EXPECT_EQ(text(interval(-1.0) / interval(0.0)), "[ -INFTY ]");
    EXPECT_EQ(text(interval(0.1, 0.2)), "[0.1, 0.2]");
    EXPECT_EQ(text(interval(1.2345, 2.0)), "[1.23, 2]");
    // Bounds print with three significant digits. 123456 appears as 1.23e+05, below the true upper
    // bound, so printed text is for reading and is not an enclosure.
    EXPECT_EQ(text(interval(1e-10, 123456.0)), "[1e-10, 1.23e+05]");
    EXPECT_EQ(text(interval(0.0, inf)), "[0, inf]");
    EXPECT_EQ(text(interval(-inf, 5.0)), "[-inf, 5]");

    std::ostringstream os;
    // Nine digits are needed to show 3.14159265 in full; three digits left over from printing the
    // interval would cut it to 3.14.
    os.precision(9);
    os << interval(0.0, 1.0) << ' ' << 3.14159265;
    EXPECT_EQ(os.str(), "[0, 1] 3.14159265"); // the stream's precision is restored
}

TEST(Interval, RoundingScopeGivesTheSameBoundsAndRestoresTheMode)
{
    // A fixed seed lets a failing pair be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    // Computed before a scope changes the mode, so it is the round-to-nearest value that mid()
    // must still return inside one.
    const double nearest_mid = 0.5 * 0.1 + 0.5 * 0.3;
    for (int k = 0; k < 2000; ++k) {
        const double p = u(rng), q = u(rng), r = u(rng), s = u(rng);
        // The draws come in either order, and reversed bounds would make the interval empty.
        const interval a(std::fmin(p, q), std::fmax(p, q)), b(std::fmin(r, s), std::fmax(r, s));
        // Evaluated before the scope exists, in the default mode. The array inside the scope must
        // repeat the same expressions in the same order, because the loop pairs them by index.
        const interval outside[] = {a + b, a - b, a * b, a / b, power(a, 3), exp(a), sin(b), sqrt(a)};
        rounding_scope scope;
        const interval inside[] = {a + b, a - b, a * b, a / b, power(a, 3), exp(a), sin(b), sqrt(a)};
        // Bounds must match exactly, not approximately: the scope may change how the rounding mode
        // is managed but not the result.
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(outside[i] == inside[i]) << i << ' ' << a << ' ' << b;
        EXPECT_EQ(interval(0.1, 0.3).mid(), nearest_mid); // still round-to-nearest
    }
    // Every pass through the loop ended its own scope, so the mode must be back at nearest.
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    {
        rounding_scope outer;
        {
            rounding_scope inner;
        }
        // If the inner scope restored the mode on exit, the remaining work of the outer one would
        // run without the upward rounding it was opened for.
        EXPECT_EQ(std::fegetround(), FE_UPWARD); // only the outermost scope restores
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// Arithmetic bounds must enclose the exact result: 0.1 + 0.2 is not a double.
TEST(Interval, ArithmeticIsOutwardRounded)
{
    const interval sum = interval(0.1) + interval(0.2);
    EXPECT_LT(sum.inf(), sum.sup());
    // The double nearest to the exact sum is one of the two doubles around it, so an
    // outward-rounded enclosure has to contain it.
    EXPECT_TRUE(sum.contains(0.1 + 0.2));
    const interval third = interval(1.0) / interval(3.0);
    // The tightest possible enclosure of 1/3 is a pair of neighbouring doubles, and division must
    // reach it.
    EXPECT_EQ(std::nextafter(third.inf(), inf), third.sup());
    const interval product = interval(0.1) * interval(0.1);
    EXPECT_LT(product.inf(), product.sup());
}

// Containment against MPFR at 256 bits, on many random points.
class MpfrOracle : public ::testing::Test {
protected:
    // 256 bits against the 53 of a double make the reference's own rounding error negligible
    // beside the bounds being tested. The destructor must clear what is initialised here.
    MpfrOracle() { mpfr_init2(value_, 256); }
    ~MpfrOracle() override { mpfr_clear(value_); }

    using mpfr_fn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

    // Draws points uniformly from [lo, hi], evaluates the reference function and the interval
    // function at each, and counts the references that fall outside the enclosure.
    void check(const char* name, mpfr_fn exact, interval (*enclose)(const interval&), double lo, double hi)
    {
        // Seeded anew in each call, so the points for one function do not depend on which checks
        // ran earlier.
        std::mt19937_64 rng(2024);
        std::uniform_real_distribution<double> uniform(lo, hi);
        mpfr_t x;
        mpfr_init2(x, 256);
        int misses = 0;
        for (int k = 0; k < 20000; ++k) {
            const double p = uniform(rng);
            // Exact, since every double fits in 256 bits: both sides get the same argument and a
            // miss cannot come from the conversion.
            mpfr_set_d(x, p, MPFR_RNDN);
            exact(value_, x, MPFR_RNDN);
            const interval y = enclose(interval(p));
            if (!(mpfr_cmp_d(value_, y.inf()) >= 0 && mpfr_cmp_d(value_, y.sup()) <= 0)) {
                // Only the first three misses are printed, with the 17 digits that identify a
                // double; the total is judged after the loop.
                if (++misses <= 3)
                    ADD_FAILURE() << std::setprecision(17) << name << '(' << p << ") not in [" << y.inf() << ", "
                                  << y.sup() << ']';
            }
        }
        // Reached on every path, because ADD_FAILURE records a failure without returning.
        mpfr_clear(x);
        EXPECT_EQ(misses, 0) << name;
    }

    mpfr_t value_;
};

int mpfr_sqr_fn(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_sqr(r, x, m); }
// check takes plain function pointers with a single interval argument, so the exponent has to be
// fixed in a named function on each side.
interval power3(const interval& x) { return power(x, 3); }
int mpfr_cube(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_pow_ui(r, x, 3, m); }
interval reciprocal(const interval& x) { return power(x, -1); }
int mpfr_reciprocal(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, x, m); }

TEST_F(MpfrOracle, TranscendentalFunctionsContainTheTrueValue)
{
    using F = interval (*)(const interval&);
    // The cast selects the interval overload of a name that <cmath> also declares. The range stops
    // at 700 because exp overflows a double just above 709.
    check("exp", mpfr_exp, static_cast<F>(exp), -700.0, 700.0);
    check("log", mpfr_log, static_cast<F>(log), 1e-300, 1e300);
    // log crosses 0 at 1, where a small absolute error is large relative to the result.
    check("log near 1", mpfr_log, static_cast<F>(log), 0.5, 2.0);
    check("sin", mpfr_sin, static_cast<F>(sin), -100.0, 100.0);
    check("cos", mpfr_cos, static_cast<F>(cos), -100.0, 100.0);
    // Large arguments test the reduction modulo pi, where an error in the reduced angle passes
    // straight into the result.
    check("sin large", mpfr_sin, static_cast<F>(sin), 1e6, 1e9);
    check("tan", mpfr_tan, static_cast<F>(tan), -20.0, 20.0);
    check("atan", mpfr_atan, static_cast<F>(atan), -1e3, 1e3);
    check("sinh", mpfr_sinh, static_cast<F>(sinh), -700.0, 700.0);
    check("sinh small", mpfr_sinh, static_cast<F>(sinh), -1e-3, 1e-3);
    check("cosh", mpfr_cosh, static_cast<F>(cosh), -700.0, 700.0);
    check("sqrt", mpfr_sqrt, static_cast<F>(sqrt), 0.0, 1e10);
    check("sqr", mpfr_sqr_fn, static_cast<F>(sqr), -1e5, 1e5);
    check("power 3", mpfr_cube, power3, -1e3, 1e3);
    // The range starts above 0 to stay clear of the pole.
    check("power -1", mpfr_reciprocal, reciprocal, 0.001, 1e3);
}

TEST_F(MpfrOracle, TranscendentalFunctionsContainTheTrueValueInsideARoundingScope)
{
    // Held for the whole test, so the enclosures are computed with the mode already upward. MPFR
    // takes its rounding direction as an argument, so the references do not follow that mode.
    rounding_scope scope;
    using F = interval (*)(const interval&);
    check("exp", mpfr_exp, static_cast<F>(exp), -50.0, 50.0);
    check("cos", mpfr_cos, static_cast<F>(cos), -100.0, 100.0);
    check("cosh", mpfr_cosh, static_cast<F>(cosh), -50.0, 50.0);
}

} // namespace
