#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"
#include "series_oracle.h"
#include "test_support.h"
#include "tree_support.h"

using namespace occlp;

namespace {

using oracle::mp_series;
using oracle::mpreal;
using intervals = std::vector<interval>;

intervals points(std::initializer_list<double> values) { return intervals(values.begin(), values.end()); }

// The widest relative width of an enclosure of a non-zero exact coefficient,
// over all point-series cases: the figure of tightness.
double widest_relative_width = 0.0;
std::string widest_case;

// Every coefficient of `text` along the point series `vars` encloses the
// exact one; the enclosures are also recorded for tightness.
void expect_exact_inside(const std::string& text, const std::map<std::string, std::vector<double>>& vars, int n)
{
    oracle::use_precision();
    const expression e(text);
    taylor T;
    std::map<std::string, mp_series> exact_vars;
    for (const auto& [name, c] : vars) {
        for (double x : c) {
            T[name].push_back(interval(x));
            exact_vars[name].push_back(mpreal(x));
        }
    }
    const intervals enclosure = e.taylor_ode(T, n);
    const mp_series exact = oracle::exact_series(e.arbre, static_cast<int>(e.arbre.size()) - 1, exact_vars, n);
    ASSERT_EQ(enclosure.size(), static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        EXPECT_TRUE(oracle::contains(enclosure[k], exact[k]))
            << text << " order " << k << ": " << exact[k].toString(20) << " not in [" << enclosure[k].inf() << ", "
            << enclosure[k].sup() << "]";
        if (exact[k] != 0) {
            const double relative = enclosure[k].width() / std::fabs(exact[k].toDouble());
            if (relative > widest_relative_width) {
                widest_relative_width = relative;
                widest_case = text + " order " + std::to_string(k);
            }
        }
    }
}

TEST(TaylorOde, TheRulesOfTheTable)
{
    taylor T;
    T["x"] = points({1.0, 1.0, 0.5}); // 1 + t + t^2/2
    const intervals e = expression("exp(x)").taylor_ode(T, 2);
    for (const interval& c : e) EXPECT_TRUE(c.contains(std::exp(1.0)) && c.width() < 1e-14) << c;

    taylor t;
    t["x"] = points({0.0, 1.0, 0.0, 0.0}); // the series t
    // sin and cos of [0, 0] are a few ulps wide, so are their coefficients.
    const intervals s = expression("sin(x)").taylor_ode(t, 3);
    const intervals c = expression("cos(x)").taylor_ode(t, 3);
    const std::vector<double> sin_t = {0.0, 1.0, 0.0, -1.0 / 6.0}, cos_t = {1.0, 0.0, -0.5, 0.0};
    for (int k = 0; k <= 3; ++k) {
        EXPECT_TRUE(s[k].contains(sin_t[k]) && s[k].width() < 1e-14) << k << ' ' << s[k];
        EXPECT_TRUE(c[k].contains(cos_t[k]) && c[k].width() < 1e-14) << k << ' ' << c[k];
    }
    EXPECT_EQ(expression("x^3").taylor_ode(t, 3), points({0.0, 0.0, 0.0, 1.0})); // repeated multiplication
    // Around 0 the powers stay the powers of the value, not products of
    // independent factors: x^2 and x^4 of [-1, 1] + t are not negative.
    taylor around_zero;
    around_zero["x"] = {interval(-1.0, 1.0), interval(1.0)};
    EXPECT_EQ(expression("x^2").taylor_ode(around_zero, 2),
              (intervals{interval(0.0, 1.0), interval(-2.0, 2.0), interval(1.0)}));
    EXPECT_EQ(expression("x^4").taylor_ode(around_zero, 1)[0], interval(0.0, 1.0));

    taylor two;
    two["x"] = points({2.0, 1.0, 0.0});                                       // 2 + t
    EXPECT_EQ(expression("x^2").taylor_ode(two, 2), points({4.0, 4.0, 1.0})); // Miller's recurrence
    EXPECT_EQ(expression("x*x").taylor_ode(two, 2), points({4.0, 4.0, 1.0}));
    EXPECT_EQ(expression("-x+x-3").taylor_ode(two, 2), points({-3.0, 0.0, 0.0}));
    EXPECT_EQ(expression("3").taylor_ode(taylor(), 2), points({3.0, 0.0, 0.0}));
    EXPECT_EQ(expression("x").taylor_ode(two, 0), points({2.0}));
}

// Every recurrence against the closed-form derivatives of its function,
// along a line and along a curved series, at orders up to 14.
TEST(TaylorOde, EnclosesTheExactCoefficients)
{
    const std::vector<double> line_at_half = {0.5, 1.0};
    const std::vector<double> curved = {0.7, 0.5, -0.3, 0.125, 0.05};
    const std::vector<double> from_zero = {0.0, 1.0};
    for (const std::vector<double>& x : {line_at_half, curved}) {
        for (const char* text : {"exp(x)",
                                 "ln(x)",
                                 "sqrt(x)",
                                 "1/x",
                                 "x/(1+x^2)",
                                 "sin(x)",
                                 "cos(x)",
                                 "sinh(x)",
                                 "cosh(x)",
                                 "tan(x)",
                                 "atan(x)",
                                 "sqr(x)",
                                 "x^5",
                                 "x^(-3)",
                                 "-x*x",
                                 "x^1",
                                 "x^0.5",
                                 "x^(-1.5)",
                                 "x^2.25",
                                 "exp(sin(x))*cos(x*x)-tan(x/3)",
                                 "sqrt(1+x^2)/(2+sinh(x))"})
            expect_exact_inside(text, {{"x", x}}, 14);
    }
    // The classic series: log(1+t), 1/(1-t), sqrt(1+t), atan(t), tan(t).
    for (const char* text : {"ln(1+x)", "1/(1-x)", "sqrt(1+x)", "atan(x)", "tan(x)", "x^4", "sin(x)^3"})
        expect_exact_inside(text, {{"x", from_zero}}, 14);
    expect_exact_inside("x*y+exp(x-y)", {{"x", {1.0, -1.0, 0.5}}, {"y", {0.25, 2.0}}}, 10);
    // Exponents that vary in time: exp(y ln x).
    for (const char* text : {"x^y", "2^x", "x^x", "(1+x*x)^(y/3)", "x^(y^2)"})
        expect_exact_inside(text, {{"x", {1.5, 0.5, -0.3}}, {"y", {0.7, -1.0, 0.25}}}, 12);
    // Integer powers of a base whose value may be 0, by products of squares.
    for (const char* text : {"x^2", "x^3", "x^13", "x^64", "x^100"}) expect_exact_inside(text, {{"x", from_zero}}, 14);
    std::cerr << "widest relative width of an enclosure of a non-zero exact coefficient: " << widest_relative_width
              << " (" << widest_case << ")\n";
    // Miller's recurrence for x^5 along the curved series loses most: about
    // 1e-8 relative at order 14, on a coefficient a thousand times smaller
    // than the terms it sums.
    EXPECT_LT(widest_relative_width, 1e-7);
}

TEST(TaylorOde, ClassicSeriesTerms)
{
    taylor t;
    t["x"] = points({0.0, 1.0});
    const intervals log1p = expression("ln(1+x)").taylor_ode(t, 6);
    const intervals geometric = expression("1/(1-x)").taylor_ode(t, 6);
    const intervals root = expression("sqrt(1+x)").taylor_ode(t, 3);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_TRUE(log1p[k].contains((k % 2 ? 1.0 : -1.0) / k)) << k << ' ' << log1p[k];
        EXPECT_EQ(geometric[k], interval(1.0));
    }
    EXPECT_EQ(root[1], interval(0.5));
    EXPECT_EQ(root[2], interval(-0.125));
    EXPECT_EQ(root[3], interval(0.0625));
}

// Series with interval coefficients: the coefficients of every point series
// inside them lie in the enclosures. Random smooth expressions in x and y.
TEST(TaylorOde, IntervalSeriesEncloseEveryPointSeriesInside)
{
    oracle::use_precision();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> texts = {"x*y-x/(y+3)+x^3",   "sin(x*y)+cos(x-y)*exp(x)", "sqrt(x*x+y*y+1)-x*y^2",
                                      "cosh(x)-sinh(y)*x", "atan(x)+tan(y/4)",         "ln(2+x*x)"};
    for (int k = 0; k < 30; ++k) texts.push_back(random_smooth_text(rng, 4));
    const int n = 6;
    for (const std::string& text : texts) {
        const expression e(text);
        taylor T;
        for (const char* name : {"x", "y"}) {
            for (int k = 0; k <= n; ++k) {
                const double lo = -1.0 + 2.0 * unit(rng), w = (k == 0 ? 0.2 : 0.5) * unit(rng);
                T[name].push_back(interval(lo / (k + 1), lo / (k + 1) + w));
            }
        }
        const intervals enclosure = e.taylor_ode(T, n);
        for (int sample = 0; sample < 20; ++sample) {
            std::map<std::string, mp_series> point;
            for (const auto& [name, c] : T)
                for (const interval& x : c) {
                    const double r = sample == 0 ? 0.0 : sample == 1 ? 1.0 : unit(rng);
                    point[name].push_back(mpreal(x.inf()) + r * (mpreal(x.sup()) - mpreal(x.inf())));
                }
            const mp_series exact = oracle::exact_series(e.arbre, static_cast<int>(e.arbre.size()) - 1, point, n);
            for (int k = 0; k <= n; ++k)
                ASSERT_TRUE(oracle::contains(enclosure[k], exact[k]))
                    << text << " order " << k << ": " << exact[k].toString(20) << " not in " << enclosure[k];
        }
    }
}

// A real exponent held as an interval (a parameter with its order-0
// coefficient only): every exponent and series inside is enclosed.
TEST(TaylorOde, RealPowersWithAnIntervalExponent)
{
    oracle::use_precision();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const expression e("x^y");
    taylor T;
    T["x"] = {interval(1.5, 1.6), interval(0.5, 0.7), interval(-0.2, 0.1), interval(0.05)};
    T["y"] = {interval(2.3, 2.6)};
    const intervals enclosure = e.taylor_ode(T, 8);
    for (int sample = 0; sample < 200; ++sample) {
        std::map<std::string, mp_series> point;
        for (const auto& [name, c] : T)
            for (const interval& x : c)
                point[name].push_back(mpreal(x.inf()) + unit(rng) * (mpreal(x.sup()) - x.inf()));
        const mp_series exact = oracle::exact_series(e.arbre, static_cast<int>(e.arbre.size()) - 1, point, 8);
        for (int k = 0; k <= 8; ++k)
            ASSERT_TRUE(oracle::contains(enclosure[k], exact[k]))
                << k << ' ' << exact[k].toString(17) << ' ' << enclosure[k];
    }
    // A base that is negative has no real power.
    T["x"] = {interval(-2.0, -1.0), interval(1.0)};
    for (const interval& c : e.taylor_ode(T, 3)) EXPECT_TRUE(c.isEmpty());
}

TEST(TaylorOde, MissingCoefficientsAreConstantInTime)
{
    taylor T;
    T["x"] = points({2.0}); // a parameter: its order-0 coefficient only
    EXPECT_EQ(expression("x*x+w").taylor_ode(T, 3), points({4.0, 0.0, 0.0, 0.0})); // w is missing: 0
}

TEST(TaylorOde, PowersWhoseRecurrenceDoesNotApply)
{
    taylor T;
    T["x"] = {interval(-1.0, 2.0), interval(1.0)};
    T["y"] = points({2.0, 1.0});
    // x^0 is 1 even where x may be 0.
    EXPECT_EQ(expression("x^0").taylor_ode(T, 3), points({1.0, 0.0, 0.0, 0.0}));
    // A negative power of a base that may be 0 has a pole: no claim, never the base itself.
    for (const interval& c : expression("x^(-1)").taylor_ode(T, 3)) EXPECT_EQ(c, interval::ENTIRE());
    // An exponent that has no int value, or no bound: no claim.
    for (const interval& c : expression("x^1e300").taylor_ode(T, 2)) EXPECT_EQ(c, interval::ENTIRE());
    for (const interval& c : expression("x^(1/0)").taylor_ode(T, 2)) EXPECT_EQ(c.sup(), HUGE_VAL);
    for (const interval& c : expression("x^sqrt(0-1)").taylor_ode(T, 2)) EXPECT_TRUE(c.isEmpty());
}

// A huge power of a base that may be 0, by squares: at the cost of a few
// dozen products, and every point series inside enclosed.
TEST(TaylorOde, HugePowersOfABaseThatMayBeZero)
{
    oracle::use_precision();
    const int m = 10000000;
    taylor T;
    T["x"] = {interval(-1.0, 1.0), interval(1.0)};
    const intervals c = expression("x^" + std::to_string(m)).taylor_ode(T, 2);
    EXPECT_EQ(c[0], interval(0.0, 1.0));
    for (const double x0 : {-1.0, -0.999999, 0.0, 0.9999995, 1.0}) {
        // (x0 + t)^m = x0^m + m x0^(m-1) t + m (m-1)/2 x0^(m-2) t^2 + ...
        const mpreal x = x0;
        const mp_series exact = {mpfr::pow(x, m), m * mpfr::pow(x, m - 1),
                                 mpreal(m) * (m - 1) / 2 * mpfr::pow(x, m - 2)};
        for (int k = 0; k <= 2; ++k)
            EXPECT_TRUE(oracle::contains(c[k], exact[k])) << x0 << " order " << k << ": " << exact[k].toString(6);
    }
    // A base that may be 0 and exceeds 1: every partial power is narrowed to
    // the power of its own exponent, not of another.
    T["x"] = {interval(-0.5, 2.0), interval(1.0)};
    const intervals d = expression("x^13").taylor_ode(T, 3);
    EXPECT_EQ(d[0].sup(), 8192.0);
    for (const double x0 : {-0.5, 0.0, 1.5, 2.0}) {
        const mpreal x = x0;
        for (int k = 0; k <= 3; ++k) {
            const mpreal exact =
                oracle::factorial(13) / (oracle::factorial(k) * oracle::factorial(13 - k)) * mpfr::pow(x, 13 - k);
            EXPECT_TRUE(oracle::contains(d[k], exact)) << x0 << " order " << k << ": " << exact.toString(6);
        }
    }
}

TEST(TaylorOde, UndefinedFunctionsAndTrees)
{
    taylor T;
    T["x"] = {interval(-3.0, -2.0), interval(1.0)};
    for (const char* text : {"ln(x)", "sqrt(x)"})
        for (const interval& c : expression(text).taylor_ode(T, 3)) EXPECT_TRUE(c.isEmpty()) << text;
    // A base reaching 0: log is defined where it is positive, so its slope
    // 1/x there is at least 1 and unbounded.
    T["x"] = {interval(-1.0, 1.0), interval(1.0)};
    EXPECT_EQ(expression("ln(x)").taylor_ode(T, 1)[1], interval(1.0, HUGE_VAL));

    for (const interval& c : expression().taylor_ode(T, 2)) EXPECT_TRUE(c.isEmpty());
    const expression e("x+1");
    for (const interval& c : Taylor_ode(e.arbre, 7, T, 2)) EXPECT_TRUE(c.isEmpty());
}

TEST(TaylorOde, RejectsWhatHasNoRule)
{
    taylor T;
    EXPECT_THROW(expression("x").taylor_ode(T, -1), std::invalid_argument);
    try {
        expression("2*partial_x").taylor_ode(T, 2);
        FAIL() << "an operator symbol has no Taylor series";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("'p'"), std::string::npos) << error.what();
    }
}

// The floating-point coefficients along the line through the lower corner.
TEST(TaylorF, TheLineThroughTheLowerCorner)
{
    EXPECT_EQ(expression("exp(x)").taylor_f(box({{"x", interval(0.0, 5.0)}}), 3),
              (std::vector<double>{1.0, 1.0, 0.5, 0.5 / 3.0}));
    EXPECT_EQ(expression("x*x").taylor_f(box({{"x", interval(2.0, 3.0)}}), 3), (std::vector<double>{4, 4, 1, 0}));
    EXPECT_EQ(expression("x*y").taylor_f(box({{"x", interval(1.0, 2.0)}, {"y", interval(3.0, 4.0)}}), 2),
              (std::vector<double>{3, 4, 1}));
    EXPECT_EQ(expression("x").taylor_f(domain(), 2), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(expression("2.5").taylor_f(domain(), 4), (std::vector<double>{2.5, 0, 0, 0, 0}));
    EXPECT_THROW(expression("x").taylor_f(domain(), 0), std::invalid_argument);
    EXPECT_THROW(expression("x").taylor_f(domain(), -2), std::invalid_argument);
    EXPECT_TRUE(std::isnan(expression("x^1e300").taylor_f(domain(), 1)[1]));
}

TEST(TaylorF, AgreesWithTheClosedForms)
{
    oracle::use_precision();
    const domain b = box({{"x", interval(0.3, 2.0)}});
    for (const char* text : {"exp(x)", "ln(x)", "sqrt(x)", "1/x", "sin(x)", "cos(x)", "sinh(x)", "cosh(x)", "tan(x)",
                             "atan(x)", "sqr(x)", "x^7", "-x", "exp(sin(x))/(1+x)"}) {
        const expression e(text);
        const std::vector<double> c = e.taylor_f(b, 10);
        const mp_series exact =
            oracle::exact_series(e.arbre, static_cast<int>(e.arbre.size()) - 1, {{"x", {mpreal(0.3), mpreal(1)}}}, 10);
        for (int k = 0; k <= 10; ++k)
            EXPECT_NEAR(c[k], exact[k].toDouble(), 1e-12 * (1.0 + std::fabs(exact[k].toDouble()))) << text << ' ' << k;
    }
}

} // namespace
