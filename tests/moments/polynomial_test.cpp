// Polynomials with interval coefficients: what an expression reads as, and
// the arithmetic, enclose the exact values.
#include <random>

#include <gtest/gtest.h>

#include "mpfr_eval.h"
#include "occlp/moments/polynomial.h"

using namespace occlp;

namespace {

// The index given to each name fixes the layout used in the tests below: x is coordinate 0 and u
// coordinate 1. So the exponents {2, 1} mean x^2 * u, and a box is listed as x first, then u.
std::map<std::string, polynomial> plane_variables()
{
    return {{"x", polynomial::variable(2, 0)}, {"u", polynomial::variable(2, 1)}};
}

} // namespace

TEST(Polynomial, ReadsTheTermsOfAnExpression)
{
    // Expanded by hand this is x^2 + 4xu + 4u^2 - x/4. The coefficients, -0.25 included, are exact
    // doubles, so equality with point intervals can be asked for.
    const auto p = polynomial_of(expression("(x + 2*u)^2 - x/4"), plane_variables());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->coefficient({2, 0}), interval(1.0));
    EXPECT_EQ(p->coefficient({1, 1}), interval(4.0));
    EXPECT_EQ(p->coefficient({0, 2}), interval(4.0));
    EXPECT_EQ(p->coefficient({1, 0}), interval(-0.25));
    // The absent constant must not be stored as a zero term, or the count would be 5.
    EXPECT_EQ(p->terms().size(), 4u);
    EXPECT_EQ(p->degree(), 2);
}

TEST(Polynomial, RefusesWhatIsNotAPolynomial)
{
    // The refusals cover a variable in the exponent, fractional and negative powers, division by a
    // variable, and a denominator that is identically zero though written with u.
    for (const char* text : {"cos(x)", "x^u", "x^0.5", "1/x", "x/(u - u)", "sqrt(x)", "exp(u) * x", "x^(-1)"})
        EXPECT_FALSE(polynomial_of(expression(text), plane_variables())) << text;
}

// At random points the polynomial's value encloses the expression's exact
// one, whatever its constants (functions of constants are enclosed).
TEST(Polynomial, EnclosesTheExpressionsValue)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (const char* text : {"(x - 0.5)^3 * u + sqrt(3) * x^2", "-(x * u)^2 / 3 + exp(1) * u", "(1 + x)^7 - u^5",
                             "2^-1 * x * (u - cos(2))"}) {
        const expression e(text);
        const auto p = polynomial_of(e, plane_variables());
        ASSERT_TRUE(p) << text;
        for (int trial = 0; trial < 50; ++trial) {
            const double x = coordinate(rng), u = coordinate(rng);
            // The precision has to be set before the exact value is computed. At 200 bits the
            // doubles x and u convert without rounding.
            mpfr::mpreal::set_default_prec(200);
            const mpfr::mpreal exact = mpfr_value(e.arbre, static_cast<int>(e.arbre.size()) - 1, {{"x", x}, {"u", u}});
            const interval value = p->range_over({interval(x), interval(u)});
            // No slack is allowed: the enclosure itself has to absorb the rounding of constants
            // such as sqrt(3).
            EXPECT_LE(value.inf(), exact) << text << " at " << x << ", " << u;
            EXPECT_GE(value.sup(), exact) << text << " at " << x << ", " << u;
        }
    }
}

TEST(Polynomial, DerivesAndFixesVariables)
{
    const auto p = polynomial_of(expression("x^3 * u - 2 * u^2 + 5"), plane_variables());
    ASSERT_TRUE(p);
    const polynomial dx = p->derivative(0);
    EXPECT_EQ(dx.coefficient({2, 1}), interval(3.0));
    // The terms without x have to vanish from the derivative, not stay with coefficient 0.
    EXPECT_EQ(dx.terms().size(), 1u);
    const polynomial at_u_2 = p->with_fixed(1, interval(2.0));
    EXPECT_EQ(at_u_2.coefficient({3, 0}), interval(2.0));
    // With u = 2 the terms -2 * u^2 and 5 merge into one constant, -8 + 5 = -3. The exponents keep
    // both entries, the fixed one being 0.
    EXPECT_EQ(at_u_2.coefficient({0, 0}), interval(-3.0));
}

// Each monomial bounded at once over the box: a sound enclosure, exact where
// every variable appears once.
TEST(Polynomial, RangeOverABoxHoldsEveryValue)
{
    const auto p = polynomial_of(expression("x^2 - x * u + u^3"), plane_variables());
    ASSERT_TRUE(p);
    const std::vector<interval> box{interval(-1.0, 0.5), interval(0.0, 2.0)};
    const interval range = p->range_over(box);
    // Steps of 1/8 and the cubes built from them are exact in double, so both loops reach their
    // end points and the tested value carries no rounding.
    for (double x = -1.0; x <= 0.5; x += 0.125)
        for (double u = 0.0; u <= 2.0; u += 0.125) EXPECT_TRUE(range.contains(x * x - x * u + u * u * u));
    EXPECT_EQ(polynomial_of(expression("x + u"), plane_variables())->range_over(box), interval(-1.0, 2.5));
}

TEST(Polynomial, MonomialsUpToADegree)
{
    // Degree d in n variables gives C(n + d, n) monomials: C(4, 2) = 6 here. Below, only the two
    // enabled variables count, C(6, 2) = 15, and the disabled one keeps its place with exponent 0.
    EXPECT_EQ(monomials_up_to(2, {true, true}).size(), 6u);
    EXPECT_EQ(monomials_up_to(4, {true, false, true}).size(), 15u);
    for (const exponents& alpha : monomials_up_to(3, {true, false, true})) EXPECT_EQ(alpha[1], 0);
    EXPECT_EQ(monomials_up_to(0, {true, true}), std::vector<exponents>{exponents({0, 0})});
}
