/*
 * Pins, character for character, the text that an expression tree renders to, then feeds such text
 * back to the parser to see that it is stable. The cases go through one helper that parses,
 * renders and returns the text.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "expression.h"

namespace {

std::string rendering(const std::string& text)
{
    // Parsing builds the tree; ArbreToChaine must run before chaine is read, since it writes the
    // rendering there.
    expression e(text);
    e.ArbreToChaine();
    return e.chaine;
}

TEST(Render, ParenthesisesEveryOperandButThoseOfSums)
{
    // These cases also pin the grouping: unary minus binds tighter than the power, so -x^2 at x =
    // 3 is 9, and a^b^c groups from the left.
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
    // Digits past the sixth are rounded away, so 1234567 reads back as 1234570.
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
        // Trees are compared through their texts: a second round must change nothing.
        EXPECT_EQ(rendering(once), once) << text;
    }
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
