/*
 * Parses short texts into trees and compares the text, variable set and nodes of each result
 * exactly. Algebra joins the operands' texts, parses the result and simplifies it, so the expected
 * strings depend on the renderer's parentheses, which it leaves off the operands of '+'.
 * Substitution returns a new expression and leaves its source as it was.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "test_support.h"
#include "tree_support.h"

using namespace occlp;

namespace {

using names = std::set<std::string>;

TEST(Expression, ConstructionKeepsTheTextAndFindsTheVariables)
{
    expression e;
    // The scanner echoes characters it does not match: the two blanks of "x + u" reach standard
    // output, yet the parse still succeeds.
    EXPECT_EQ(captured_stdout([&] { e = expression("x + u"); }), "  ");
    EXPECT_EQ(e.chaine, "x + u");
    EXPECT_EQ(e.variables, (names{"u", "x"}));
    EXPECT_EQ(e.arbre.size(), 3u);

    const expression nothing;
    EXPECT_TRUE(nothing.chaine.empty() && nothing.arbre.empty() && nothing.variables.empty());
}

TEST(Expression, AFailedParseKeepsThePartialTree)
{
    expression e;
    captured_stdout([&] { e = expression("x*y+"); });
    // x*y is reduced before the text ends, so its three nodes survive; the '+' lacks a right
    // operand and adds none.
    EXPECT_EQ(tree_text(e.arbre), "Vx Vy *(0,1)");
    EXPECT_EQ(e.variables, (names{"x", "y"}));
}

TEST(Expression, AlgebraJoinsTextsParsesAndSimplifies)
{
    const expression x("x");
    const expression sum = x + expression("0");
    EXPECT_EQ(sum.chaine, "x");
    EXPECT_EQ(sum.variables, names{"x"});

    const expression product = x * expression("0");
    EXPECT_EQ(product.chaine, "0");
    EXPECT_EQ(product.variables, names{"x"}); // computed before simplification

    EXPECT_EQ((x - expression("y")).chaine, "(x)-(y)");
    EXPECT_EQ((expression("a+b") * expression("c")).chaine, "(a+b)*(c)");
    EXPECT_EQ(x.pow(2).chaine, "(x)^(2)");
    // A negative exponent becomes a unary minus on 1, with its own parentheses.
    EXPECT_EQ(x.pow(-1).chaine, "(x)^((-(1)))");
    EXPECT_EQ(x.pow(1).chaine, "x");
    EXPECT_EQ(x.chaine, "x"); // operands unchanged
}

TEST(Expression, AlgebraWorksOnTheRenderedTexts)
{
    const expression sum = expression("0.123456789") + expression("x");
    EXPECT_EQ(sum.chaine, "0.123457+x");
    EXPECT_EQ(sum.arbre[0].valeur, 0.123456789); // the tree keeps the full constant
    // The operand is taken from its six-digit text, not its tree, so chained algebra loses the
    // digits the first sum still held.
    const expression again = sum + expression("0");
    EXPECT_EQ(again.chaine, "0.123457+x");
    EXPECT_EQ(again.arbre[0].valeur, 0.123457); // re-parsed from the text
}

TEST(Expression, SubstitutionRenamesOrFixesVariables)
{
    const expression hermite("((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)");
    const expression at_zero = hermite.substitute(0.0, "x0");
    EXPECT_EQ(at_zero.variables, (names{"x", "x1"}));
    // A zero on the right of a minus vanishes, so x1-x0 becomes x1; on the left it stays, as
    // (0)-(x).
    EXPECT_EQ(at_zero.chaine, "((((0)-(x))^(2))*(((-(2)))*(x)+(3)*(x1)))/((x1)^(3))"); // x - 0 simplified
    EXPECT_EQ(hermite.variables, (names{"x", "x0", "x1"}));                            // the source is unchanged

    const expression renamed = expression("x*y+x").substitute("z", "x");
    EXPECT_EQ(renamed.chaine, "(z)*(y)+z");
    EXPECT_EQ(renamed.variables, (names{"y", "z"}));

    const expression one = expression("x*y").substitute(1.0, "y");
    EXPECT_EQ(one.chaine, "x"); // (x)*(1) simplifies
}

TEST(Expression, SubstitutionDropsTheStaleDerivativeMemo)
{
    expression e("x*y");
    // This call fills the memo; without it the emptiness check below would pass trivially. A memo
    // carried over would answer y instead of 3.
    EXPECT_EQ(e.derive("x").chaine, "y");
    expression fixed = e.substitute(3.0, "y");
    EXPECT_TRUE(fixed.derivees.empty());
    EXPECT_EQ(fixed.derive("x").chaine, "3");
}

TEST(Expression, CoefficientOfAnOperator)
{
    const expression op("2*partial_x+y*partial_y");
    EXPECT_EQ(op.substitue_partial("y").chaine, "y");
    EXPECT_EQ(op.substitue_partial("x").chaine, "2");
    // An operator absent from the sum has coefficient 0, not an empty expression.
    EXPECT_EQ(op.substitue_partial("z").chaine, "0");
    EXPECT_EQ(op.substitue_partial("x").variables, (names{"x", "y"})); // not recomputed
    EXPECT_EQ(expression("c1*partial_x+c2*partial_y").substitue_partial("x").chaine, "c1");
}

} // namespace
