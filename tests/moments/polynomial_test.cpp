// Polynomials with interval coefficients: the algebra and the reading of
// expressions enclose the exact values.
#include <gtest/gtest.h>

#include "occlp/moments/polynomial.h"

using namespace occlp;

TEST(Polynomial, ReadsAnExpressionExactly)
{
    const int k = 2;
    std::map<std::string, polynomial> vars{{"x", polynomial::variable(k, 0)}, {"u", polynomial::variable(k, 1)}};
    const auto p = polynomial_of(expression("(x + 2*u)^2 - x/4"), vars);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->coefficient({2, 0}), interval(1.0));
    EXPECT_EQ(p->coefficient({1, 1}), interval(4.0));
    EXPECT_EQ(p->coefficient({0, 2}), interval(4.0));
    EXPECT_EQ(p->coefficient({1, 0}), interval(-0.25));
    EXPECT_FALSE(polynomial_of(expression("cos(x)"), vars));
}
