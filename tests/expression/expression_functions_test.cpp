// The functions of the expression language beyond arithmetic, against MPFR:
// their enclosures at points inside and at the edges of their domains, their
// derivatives, their Taylor coefficients, how the parser names what it does
// not know, and texts that render and parse back to the same tree.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "mpfr_eval.h"
#include "occlp/expression/expression.h"
#include "occlp/expression/point_function.h"
#include "occlp/expression/taylor.h"
#include "series_oracle.h"
#include "test_support.h"
#include "tree_support.h"

using namespace occlp;

namespace {

using mpfr::mpreal;

// How many doubles lie between the bound and the exact value rounded outward.
std::int64_t ulps_beyond(const interval& x, const mpreal& exact)
{
    const double lo = exact.toDouble(MPFR_RNDD), hi = exact.toDouble(MPFR_RNDU);
    return std::max(ordinal(lo) - ordinal(x.inf()), ordinal(x.sup()) - ordinal(hi));
}

struct function_case {
    const char* text; // of x
    double lo, hi;    // where x is drawn
    std::vector<double> edges;
    // The bounds' distance from the tightest, in ulps: the real power is
    // exp(y ln x), whose ln error |y| and exp's argument scale.
    int ulps = 4;
};

// Each function over its domain, the edges included, and beyond.
const std::vector<function_case>& functions()
{
    static const std::vector<function_case> table = {
        {"tanh(x)", -30.0, 30.0, {0.0, 1e-300, -19.5, 20.0, 800.0, -800.0}},
        {"asin(x)", -1.0, 1.0, {-1.0, 1.0, 0.0, 1e-300, 0.5, std::nextafter(1.0, 0.0)}},
        {"acos(x)", -1.0, 1.0, {-1.0, 1.0, 0.0, -0.5, std::nextafter(-1.0, 0.0)}},
        {"asinh(x)", -1e3, 1e3, {0.0, -1e-300, 1e300, -1e300}},
        {"acosh(x)", 1.0, 1e3, {1.0, std::nextafter(1.0, 2.0), 1e300}},
        {"atanh(x)", -1.0, 1.0, {0.0, 0.5, std::nextafter(1.0, 0.0), std::nextafter(-1.0, 0.0)}},
        {"abs(x)", -5.0, 5.0, {0.0, -0.0, -1e-300, 1e300}},
        {"sign(x)", -5.0, 5.0, {0.0, -1e-300, 1e-300}},
        {"min(x, 0.5)", -2.0, 2.0, {0.5, -1e300}},
        {"max(x, -x)", -2.0, 2.0, {0.0, -1.0}},
        {"pow(x, 1.5)", 0.0, 10.0, {0.0, 1.0, 1e-300}, 64},
        {"pow(x, 3)", -4.0, 4.0, {0.0, -1.0}},
        {"pow(2, x)", -8.0, 8.0, {0.0, -1000.0, 1023.0}, 4096},
        {"x*pi", -4.0, 4.0, {1.0, 0.0}},
    };
    return table;
}

TEST(Functions, PointEnclosuresHoldTheExactValueWithinFourUlps)
{
    mpreal::set_default_prec(256);
    std::mt19937 rng(20240611);
    for (const function_case& f : functions()) {
        const expression e(f.text);
        std::vector<double> points = f.edges;
        std::uniform_real_distribution<double> draw(f.lo, f.hi);
        for (int k = 0; k < 200; ++k) points.push_back(draw(rng));
        for (const double x : points) {
            domain at;
            at["x"] = interval(x);
            const interval enclosure = e.Evalue(at);
            const mpreal exact = mpfr_value(e, {{"x", mpreal(x)}});
            ASSERT_FALSE(enclosure.isEmpty()) << f.text << " at " << x;
            EXPECT_TRUE(enclosure.inf() <= exact && exact <= enclosure.sup())
                << f.text << " at " << x << ": " << exact.toString(20) << " not in " << enclosure;
            if (mpfr::isfinite(exact)) {
                EXPECT_LE(ulps_beyond(enclosure, exact), f.ulps) << f.text << " at " << x;
            }
        }
    }
}

// Over intervals: the values at sampled points lie inside, and parts of the
// argument outside the domain are cut off as sqrt and log cut them.
TEST(Functions, IntervalEnclosuresAndDomains)
{
    mpreal::set_default_prec(256);
    std::mt19937 rng(7);
    for (const function_case& f : functions()) {
        const expression e(f.text);
        std::uniform_real_distribution<double> draw(f.lo, f.hi);
        for (int k = 0; k < 50; ++k) {
            double a = draw(rng), b = draw(rng);
            if (b < a) std::swap(a, b);
            domain box;
            box["x"] = interval(a, b);
            const interval enclosure = e.Evalue(box);
            for (const double x : {a, b, 0.5 * a + 0.5 * b}) {
                const mpreal exact = mpfr_value(e, {{"x", mpreal(x)}});
                EXPECT_TRUE(enclosure.inf() <= exact && exact <= enclosure.sup()) << f.text << " over " << box["x"];
            }
        }
    }
    auto over = [](const char* text, double a, double b) {
        domain box;
        box["x"] = interval(a, b);
        return expression(text).Evalue(box);
    };
    EXPECT_TRUE(over("asin(x)", 1.5, 3.0).isEmpty());
    EXPECT_TRUE(over("acos(x)", -3.0, -1.5).isEmpty());
    EXPECT_TRUE(over("acosh(x)", -1.0, 0.5).isEmpty());
    EXPECT_TRUE(over("atanh(x)", 1.5, 2.0).isEmpty());
    EXPECT_EQ(over("asin(x)", 0.0, 2.0).inf(), 0.0);
    EXPECT_GE(over("asin(x)", 0.0, 2.0).sup(), M_PI / 2);
    EXPECT_EQ(over("acos(x)", 1.0, 3.0), interval(0.0));
    EXPECT_EQ(over("acosh(x)", -2.0, 1.0), interval(0.0));
    EXPECT_EQ(over("atanh(x)", 1.0, 1.0), interval(std::numeric_limits<double>::max(), HUGE_VAL));
    EXPECT_EQ(over("atanh(x)", -2.0, 0.0).inf(), -HUGE_VAL);
    EXPECT_EQ(over("atanh(x)", -2.0, 0.0).sup(), 0.0);
    EXPECT_EQ(over("tanh(x)", -HUGE_VAL, HUGE_VAL), interval(-1.0, 1.0));
    // abs, min, max and sign are exact.
    EXPECT_EQ(over("abs(x)", -3.0, 2.0), interval(0.0, 3.0));
    EXPECT_EQ(over("min(x, 1-x)", 0.0, 2.0), interval(-1.0, 1.0));
    EXPECT_EQ(over("max(x, 0)", -3.0, 2.0), interval(0.0, 2.0));
    EXPECT_EQ(over("sign(x)", -3.0, 2.0), interval(-1.0, 1.0));
    EXPECT_EQ(over("sign(x)", 0.0, 2.0), interval(0.0, 1.0));
    EXPECT_EQ(over("pow(x, 2)", -3.0, 2.0), interval(0.0, 9.0)); // the integer power, as '^'
    EXPECT_TRUE(over("pow(x, 0.5)", -3.0, -2.0).isEmpty());
    // pi lies between the two doubles around it.
    const interval pi = expression("pi").Evalue(domain());
    EXPECT_EQ(pi, interval(M_PI, std::nextafter(M_PI, 4.0)));
}

// The derivative at a point against a central difference at 256 bits, whose
// error (about h^2 = 1e-36) is far below a double's resolution.
TEST(Functions, DerivativesMatchMpfrDifferences)
{
    mpreal::set_default_prec(256);
    const std::vector<std::pair<const char*, std::vector<double>>> cases = {
        {"tanh(x)", {-3.0, 0.0, 0.7}},          {"asin(x)", {-0.9, 0.0, 0.3}},   {"acos(x)", {-0.9, 0.2, 0.99}},
        {"asinh(x)", {-30.0, 0.0, 2.0}},        {"acosh(x)", {1.5, 4.0, 100.0}}, {"atanh(x)", {-0.9, 0.0, 0.6}},
        {"abs(x)", {-2.0, 3.0}},                {"min(x, 1-x)", {0.0, 1.0}},     {"max(x*x, x)", {-0.5, 0.5, 2.0}},
        {"pow(x, 2.5)", {0.3, 4.0}},            {"pow(x, x)", {0.3, 2.0}},       {"pow(2, x)", {-1.0, 3.0}},
        {"tanh(sin(x))*acos(x/4)", {-1.0, 2.0}}, {"pi*abs(x-1)", {0.0, 2.5}},
    };
    const mpreal h = mpfr::pow(mpreal(2), -60);
    for (const auto& [text, points] : cases) {
        expression e(text);
        expression slope = e.derive("x");
        for (const double x : points) {
            const mpreal difference = (mpfr_value(e, {{"x", mpreal(x) + h}}) - mpfr_value(e, {{"x", mpreal(x) - h}})) / (2 * h);
            domain at;
            at["x"] = interval(x);
            const interval d = slope.Evalue(at);
            const double tolerance = 1e-30;
            EXPECT_TRUE(d.inf() <= difference + tolerance && difference - tolerance <= d.sup())
                << text << "' at " << x << ": " << difference.toString(20) << " not in " << d;
            EXPECT_LT(d.width(), 1e-12 * std::fmax(1.0, std::fabs(difference.toDouble()))) << text << "' at " << x;
        }
    }
}

// Over a box that holds a kink, the derivative holds every one-sided slope;
// a second derivative through the kink is refused, and the centred form then
// falls back on the natural extension.
TEST(Functions, SlopesOfFunctionsWithKinks)
{
    auto slope_over = [](const char* text, double a, double b) {
        expression e(text);
        domain box;
        box["x"] = interval(a, b);
        return e.derive("x").Evalue(box);
    };
    EXPECT_EQ(slope_over("abs(x)", -1.0, 2.0), interval(-1.0, 1.0));
    EXPECT_EQ(slope_over("abs(x)", 1.0, 2.0), interval(1.0));
    EXPECT_EQ(slope_over("max(x, 0)", 1.0, 2.0), interval(1.0));
    EXPECT_EQ(slope_over("min(x, 0)", 1.0, 2.0), interval(0.0));
    EXPECT_EQ(slope_over("min(x, 0)", -1.0, 2.0), interval(0.0, 1.0));
    for (const auto& [text, left, right] : {std::make_tuple("min(x, 2*x)", 2.0, 1.0), std::make_tuple("max(x, 2*x)", 1.0, 2.0),
                                            std::make_tuple("max(x, 0)", 0.0, 1.0), std::make_tuple("min(3*x, -x)", 3.0, -1.0)}) {
        const interval over_kink = slope_over(text, -1.0, 1.0);
        EXPECT_TRUE(over_kink.contains(left) && over_kink.contains(right)) << text << ": " << over_kink;
        // Away from the kink, the one slope (the difference's enclosure may
        // still hold 0: x - 2x over [1, 2] is [-3, 0]).
        EXPECT_TRUE(slope_over(text, -2.0, -1.0).contains(left)) << text;
        EXPECT_TRUE(slope_over(text, 1.0, 2.0).contains(right)) << text;
    }
    for (const char* text : {"abs(x)", "min(x, x^2)", "max(sin(x), 0)"}) {
        expression e(text);
        expression first = e.derive("x");
        EXPECT_THROW(first.derive("x"), std::domain_error) << text;
    }
    expression corner("abs(x) + x");
    domain box;
    box["x"] = interval(-1.0, 2.0);
    const interval centred = corner.forme_centre(box);
    EXPECT_TRUE(centred.contains(0.0) && centred.contains(4.0)) << centred;
}

TEST(Functions, TaylorCoefficientsOfCompositesHoldTheExactOnes)
{
    oracle::use_precision();
    const int n = 12;
    const std::vector<std::pair<const char*, double>> cases = {
        {"tanh(sin(x))", 0.4},   {"tanh(x)", -1.2},        {"asin(x/2)", 0.3},       {"acos(x*x)", 0.5},
        {"asinh(x)+atanh(x/3)", 0.7}, {"acosh(1+x*x)", 0.8}, {"abs(x-2)*sign(x)", 0.5}, {"min(x, 1-x)+max(x, x*x)", 0.2},
        {"pow(x, 2.5)+pow(2, x)", 1.1}, {"pi*x", 0.5},
    };
    for (const auto& [text, x0] : cases) {
        const expression e(text);
        taylor T;
        T["x"] = {interval(x0), interval(1.0)};
        const std::vector<interval> enclosure = e.taylor_ode(T, n);
        const oracle::mp_series exact =
            oracle::exact_series(e.arbre, static_cast<int>(e.arbre.size()) - 1, {{"x", {mpreal(x0), mpreal(1)}}}, n);
        for (int k = 0; k <= n; ++k) {
            EXPECT_TRUE(oracle::contains(enclosure[k], exact[k]))
                << text << " order " << k << ": " << exact[k].toString(20) << " not in " << enclosure[k];
            EXPECT_LT(enclosure[k].width(), 1e-9 * std::fmax(1.0, std::fabs(exact[k].toDouble()))) << text << ' ' << k;
        }
        // The coefficients in doubles along the same line agree.
        domain box;
        box["x"] = interval(x0, x0 + 1.0);
        const std::vector<double> point = e.taylor_f(box, n);
        for (int k = 0; k <= n; ++k)
            EXPECT_NEAR(point[k], exact[k].toDouble(), 1e-9 * std::fmax(1.0, std::fabs(exact[k].toDouble())))
                << text << ' ' << k;
    }
}

// Where the argument of abs, sign, min or max may cross its kink, the series
// claims its value and nothing beyond; where the argument of an inverse
// function reaches the end of its domain, its coefficients are unbounded.
TEST(Functions, TaylorCoefficientsClaimNothingAcrossAKink)
{
    taylor T;
    T["x"] = {interval(-1.0, 1.0), interval(1.0)};
    for (const char* text : {"abs(x)", "sign(x)", "min(x, 0)", "max(x, -x)"}) {
        const std::vector<interval> c = expression(text).taylor_ode(T, 3);
        EXPECT_FALSE(c[0].isEmpty()) << text;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(c[k], interval::ENTIRE()) << text << ' ' << k;
    }
    EXPECT_EQ(expression("abs(x)").taylor_ode(T, 0)[0], interval(0.0, 1.0));
    taylor at_one;
    at_one["x"] = {interval(1.0), interval(1.0)};
    for (const char* text : {"asin(x)", "acosh(x)", "atanh(x)"}) {
        const std::vector<interval> c = expression(text).taylor_ode(at_one, 2);
        EXPECT_FALSE(std::isfinite(c[1].mag())) << text << ": " << c[1];
    }
    taylor outside;
    outside["x"] = {interval(2.0, 3.0), interval(1.0)};
    for (const char* text : {"asin(x)", "acos(x)", "atanh(x)"})
        for (const interval& c : expression(text).taylor_ode(outside, 2)) EXPECT_TRUE(c.isEmpty()) << text;
}

struct problem_case {
    const char* text;
    const char* reason;
    int column;
};

TEST(Functions, TheParserNamesWhatItDoesNotKnow)
{
    const std::vector<problem_case> cases = {
        {"tanhh(x)", "unknown function tanhh", 1},
        {"x + foo (y)", "unknown function foo", 5},
        {"sIn(x)", "unknown function sIn", 1},
        {"min(x)", "min takes 2 arguments, not 1", 1},
        {"1+MAX(x, y, z)", "MAX takes 2 arguments, not 3", 3},
        {"pow(x)", "pow takes 2 arguments, not 1", 1},
        {"sin(x, y)", "sin takes 1 argument, not 2", 1},
        {"tanh(x, y)", "tanh takes 1 argument, not 2", 1},
        {"x, y", "the character ',' is not part of any expression", 2},
        {"(x, y)", "the character ',' is not part of any expression", 3},
        {"min(x, y", "the expression ends too soon", 8},
    };
    for (const problem_case& c : cases) {
        const auto problem = parse_quietly_into_arbre_de_node(c.text);
        ASSERT_TRUE(problem.has_value()) << c.text;
        EXPECT_EQ(problem->reason, c.reason) << c.text;
        EXPECT_EQ(problem->column, c.column) << c.text;
    }
    // Names of functions that are not keywords stay variables without "(".
    EXPECT_EQ(tree_text(expression::parsed("max+tanh*abs-pow").arbre), "Vmax Vtanh Vabs *(1,2) +(0,3) Vpow -(4,5)");
    EXPECT_EQ(tree_text(expression::parsed("Tanh(x)+ATANH(y)+min(x,y)").arbre),
              "Vx H(0) Vy a(2) +(1,3) Vx Vy m(5,6) +(4,7)");
    EXPECT_EQ(tree_text(expression::parsed("pow(x, y)").arbre), "Vx Vy W(0,1)");
    // pow reads the variables of its exponent, '^' does not.
    EXPECT_EQ(expression::parsed("pow(x, y)").variables, (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(expression::parsed("x^y").variables, (std::set<std::string>{"x"}));
}

TEST(Functions, RenderingsParseBackToTheSameTree)
{
    for (const char* text :
         {"tanh(x)+asin(y)-acos(x*y)", "asinh(-x)/acosh(1+y^2)", "atanh(x/2)^3", "abs(x-y)*sign(y)",
          "min(x, max(y, 0.5))", "pow(x, y+1)-pow(2, -x)", "pi*x+cos(pi/4)", "-min(-x, pi)+sqrt(abs(x))",
          "max(sin(x), cos(y))^2"}) {
        expression e = expression::parsed(text);
        const std::string rendered = Arbre2Chaine(e.arbre, static_cast<int>(e.arbre.size()) - 1);
        const expression again = expression::parsed(rendered);
        EXPECT_EQ(tree_text(again.arbre), tree_text(e.arbre)) << text << " rendered " << rendered;
        EXPECT_EQ(std::count_if(again.arbre.begin(), again.arbre.end(), is_pi),
                  std::count_if(e.arbre.begin(), e.arbre.end(), is_pi))
            << rendered;
        // The derivative's text parses too (sign stands in it for abs').
        expression d = e.derive("x");
        EXPECT_NO_THROW(expression::parsed(d.chaine)) << d.chaine;
    }
}

// In doubles (the upper bound's search) every kind has its value, and an
// undefined operand stays undefined through min and max.
TEST(Functions, PointFunctionsEvaluateEveryKind)
{
    const point_function f(expression("tanh(x)+asin(y)+acos(y)+asinh(x)+acosh(1+x*x)+atanh(y)+abs(x)+sign(x)+"
                                      "min(x, y)+max(x, y)+pow(1+x*x, y)+pi"),
                           {"x", "y"});
    const double p[] = {0.5, -0.25};
    const double x = 0.5, y = -0.25;
    const double expected = std::tanh(x) + std::asin(y) + std::acos(y) + std::asinh(x) + std::acosh(1 + x * x) +
                            std::atanh(y) + std::fabs(x) + 1.0 + y + x + std::pow(1 + x * x, y) + M_PI;
    EXPECT_NEAR(f(p), expected, 1e-13);
    const point_function g(expression("min(sqrt(x), 1)+max(1, sqrt(x))"), {"x"});
    const double negative[] = {-1.0};
    EXPECT_TRUE(std::isnan(g(negative)));
}

} // namespace
