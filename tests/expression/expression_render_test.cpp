/*
 * Checks that an expression tree renders to text that parses back to the same function. Fixed
 * cases pin down parentheses and number format; a random test renders trees, parses the result and
 * compares interval values of the two. Rendering need not return the original text, since it adds
 * parentheses and shortens constants.
 */
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "test_support.h"

using namespace occlp;

namespace {

std::string rendering(const std::string& text)
{
    expression e(text);
    // The constructor keeps the text as given, so chaine holds a rendering only after this call.
    e.ArbreToChaine();
    return e.chaine;
}

TEST(Render, ParenthesisesEveryOperandButThoseOfSums)
{
    // The operands of a sum go without parentheses, so a+(b+c) becomes a+b+c and parses back
    // grouped to the left. A sign change brings its own outer pair, hence the doubled parentheses
    // in exp((-(x))).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1+x*(1-u)", "1+(x)*((1)-(u))"},
        {"-x^2", "((-(x)))^(2)"},
        {"a^b^c", "((a)^(b))^(c)"},
        {"a-(b-c)", "(a)-((b)-(c))"},
        {"a+(b+c)", "a+b+c"},
        {"a/b", "(a)/(b)"},
        {"cos(x)*sin(y)+sqrt(z)", "(cos(x))*(sin(y))+sqrt(z)"},
        {"exp(-x)", "exp((-(x)))"},
        {"ln(x)", "log(x)"},
        {"cosh(x)+sinh(x)", "cosh(x)+sinh(x)"},
        {"tan(x)", "tan(x)"},
        {"atan(x)", "atan(x)"},
        {"sqr(x)", "sqr(x)"},
        {"((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)",
         "((((x0)-(x))^(2))*((((-(2)))*(x))-(x0)+(3)*(x1)))/(((x1)-(x0))^(3))"},
        // An operator renders so that it parses back.
        {"2*partial_x+y*partial_y", "(2)*(partial_x)+(y)*(partial_y)"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(rendering(text), expected) << text;
}

TEST(Render, ConstantsHaveSixSignificantDigits)
{
    // The rounding loses digits: 0.123456789 reads back as 0.123457, so a rendered constant keeps
    // its value only when six digits hold it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0.1", "0.1"},
        {"2.50", "2.5"},
        {"100000", "100000"},
        {"1000000", "1e+06"},
        {"1234567", "1.23457e+06"},
        {"0.0000001", "1e-07"},
        {"0.123456789", "0.123457"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(rendering(text), expected) << text;
}

TEST(Render, RenderedTextParsesToTheSameTree)
{
    for (const std::string text :
         {"1+x*(1-u)", "-x^2*exp(-x)/sqrt(y)", "a-(b-c)/(d*e)^3", "sin(cos(x))-tan(atan(y))"}) {
        const std::string once = rendering(text);
        EXPECT_EQ(rendering(once), once) << text;
    }
}

// A random tree of every kind of node, with constants that six digits hold
// and negative constants (which only substitution makes).
std::string random_text(std::mt19937& rng, int depth)
{
    static const char* const functions[] = {"cos", "sin", "cosh", "sinh", "tan", "atan", "exp", "ln", "sqrt", "sqr"};
    // Depth 0 leaves only x, y and a constant, which ends the recursion.
    std::uniform_int_distribution<int> pick(0, depth > 0 ? 9 : 2);
    const auto sub = [&] { return random_text(rng, depth - 1); };
    switch (pick(rng)) {
    case 0: return "x";
    case 1: return "y";
    case 2: return std::to_string(std::uniform_int_distribution<int>(1, 999)(rng)) + "e-3";
    case 3: return "(" + sub() + "+" + sub() + ")";
    case 4: return "(" + sub() + "-" + sub() + ")";
    case 5: return "(" + sub() + "*" + sub() + ")";
    // The divisor is at least 2, so this quotient cannot divide by zero.
    case 6: return "(" + sub() + "/(2+sqr(" + sub() + ")))";
    // A base of at least 1 keeps the power defined for any real exponent, whole or not.
    case 7: return "(1+sqr(" + sub() + "))^(" + sub() + ")";
    case 8: return "-(" + sub() + ")";
    default: return std::string(functions[std::uniform_int_distribution<int>(0, 9)(rng)]) + "(" + sub() + ")";
    }
}

// Rendering and parsing again gives the same function: the two trees'
// enclosures at points hold the same number, so they meet (a constant
// rounded, a logarithm read as a variable or a sign lost would part them).
TEST(Render, EveryKindOfNodeParsesBackToTheSameFunction)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Replacing y by -0.375, which is -3/8 and exact in a double, puts negative constants in
        // the tree. The sample box then needs only x.
        const expression e = expression(random_text(rng, 4)).substitute(-0.375, "y");
        const expression again(e.chaine);
        for (int sample = 0; sample < 5; ++sample) {
            const domain point = box({{"x", interval(coordinate(rng))}});
            const interval before = e.Evalue(point), after = again.Evalue(point);
            // A wide enclosure could overlap that of a different function and prove nothing.
            if (before.isEmpty() || before.width() > 1e-6) continue; // undefined there, or no sharp value
            ++compared;
            EXPECT_FALSE(disjoint(before, after))
                << e.chaine << " at x = " << point.at_or_zero("x").inf() << ": " << before << " then " << after;
        }
    }
    // At most 400*5 = 2000 comparisons are possible; over half must take place, or the skips could
    // let the test pass on nothing.
    EXPECT_GT(compared, 1000);
}

TEST(Render, EmptyTreeAndBadIndexRenderNothing)
{
    EXPECT_EQ(Arbre2Chaine({}, -1), "");
    const expression e("x+y");
    EXPECT_EQ(Arbre2Chaine(e.arbre, 7), "");
    expression empty;
    empty.ArbreToChaine();
    EXPECT_EQ(empty.chaine, "");
}

} // namespace
