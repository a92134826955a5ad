/*
 * Pins down symbolic derivation and simplification of expression trees stored as arrays of nodes,
 * where an operand is the index of another slot. Deriving writes its nodes to the shared
 * arbre_derive, so a test that calls Derive_de_Arbre itself clears that tree first. Some tests fix
 * exact texts and slot layouts, others compare Simplify with repeated simplify passes, and one
 * checks derivatives numerically against values of the original expression.
 */
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "test_support.h"
#include "tree_support.h"

using namespace occlp;

namespace {

struct DerivativeCase {
    std::string text;
    std::string variable;
    std::string derivative;
};

TEST(Derive, TextsAfterSimplification)
{
    // Simplification leaves constant arithmetic alone: x-y by y remains (0)-(1), and x/y by t
    // remains (0)/((y)^(2)). The comparison is on text, so a change in operand order fails here
    // even when the value is the same.
    const std::vector<DerivativeCase> cases = {
        {"2*x", "x", "2"},
        {"x^2", "x", "(2)*(x)"},
        {"x^3", "x", "(3)*((x)^(2))"},
        {"cos(x)", "x", "(-(sin(x)))"},
        {"sin(2*x)", "x", "(2)*(cos((2)*(x)))"},
        {"exp(x)", "x", "exp(x)"},
        {"ln(x)", "x", "(1)/(x)"},
        {"sqrt(x)", "x", "(1)/((2)*(sqrt(x)))"},
        {"x^y", "x", "(y)*((x)^((y)-(1)))"},
        // n - 1 is a constant only where it is a double: 0.1 - 1 is not.
        {"x^0.1", "x", "(0.1)*((x)^((0.1)-(1)))"},
        {"x^2.5", "x", "(2.5)*((x)^(1.5))"},
        // Exponents that vary: u^w ln(u) w' beside the power rule.
        {"x^y", "y", "((x)^(y))*(log(x))"},
        {"2^x", "x", "((2)^(x))*(log(2))"},
        {"x^x", "x", "(x)*((x)^((x)-(1)))+((x)^(x))*(log(x))"},
        {"-x", "x", "(-(1))"},
        {"cosh(x)", "x", "sinh(x)"},
        {"sinh(x)", "x", "cosh(x)"},
        {"x-y", "y", "(0)-(1)"},
        {"x*y", "x", "y"},
        {"x/y", "x", "(y)/((y)^(2))"},
        {"x/y", "y", "((0)-(x))/((y)^(2))"},
        {"x/y", "t", "(0)/((y)^(2))"},
        {"1+x*(1-u)", "x", "(1)-(u)"},
        {"1+x*(1-u)", "u", "(x)*((0)-(1))"},
        {"1+x*(1-u)", "t", "0"},
        {"tan(x)", "x", "1+sqr(tan(x))"},
        {"atan(x)", "x", "(1)/(1+sqr(x))"},
        {"sqr(x)", "x", "(2)*(x)"},
        // The coefficient of an operator is differentiated, the symbol kept.
        {"x^2*partial_x", "x", "((2)*(x))*(partial_x)"},
    };
    for (const DerivativeCase& c : cases) {
        expression e(c.text);
        EXPECT_EQ(e.derive(c.variable).chaine, c.derivative) << "d/d" << c.variable << " " << c.text;
    }
}

TEST(Derive, NodeOrderOfTheProductRuleAndItsSimplification)
{
    expression e("x*y");
    arbre_derive.clear();
    EXPECT_EQ(Derive_de_Arbre(e.arbre, 2, "x"), 6);
    EXPECT_EQ(tree_text(arbre_derive), "r1 Vy *(0,1) Vx r0 *(3,4) +(2,5)");

    expression d;
    d.arbre = arbre_derive;
    // Each pass makes one rewrite and returns 0, and returns 1 when none is left. Here slot 5,
    // x*0, becomes a copy of the constant in slot 4.
    ASSERT_EQ(d.simplify(), 0);
    EXPECT_EQ(d.arbre[5].type, 'r');
    EXPECT_EQ(d.arbre[5].numero, 4); // the copy keeps the operand's number
    ASSERT_EQ(d.simplify(), 0);
    // Slot 6 was slot 2 plus zero, so it now holds a copy of the product in slot 2. That copy
    // reads 1*y, so the next pass turns the root into y from slot 1.
    EXPECT_EQ(d.arbre[6].type, '*');
    EXPECT_EQ(d.arbre[6].numero, 2);
    ASSERT_EQ(d.simplify(), 0);
    EXPECT_EQ(d.arbre[6].type, 'V');
    EXPECT_EQ(d.arbre[6].numero, 1);
    ASSERT_EQ(d.simplify(), 0);
    // Slot 2 no longer hangs under the root, yet it is still rewritten from 1*y to y: passes work
    // on slots, whether or not the root reaches them.
    EXPECT_EQ(d.arbre[2].nom, "y");
    EXPECT_EQ(d.simplify(), 1);
    d.ArbreToChaine();
    EXPECT_EQ(d.chaine, "y");
}

TEST(Derive, QuotientRuleSharesTheDivisorCopy)
{
    expression e("x/y");
    arbre_derive.clear();
    // Slot 1 holds the y copied for the first product, and the power P(1,7) takes it again as its
    // base. The result therefore has a node with two parents, and changing slot 1 in place would
    // change both numerator and denominator.
    EXPECT_EQ(Derive_de_Arbre(e.arbre, 2, "x"), 9);
    EXPECT_EQ(tree_text(arbre_derive), "r1 Vy *(0,1) Vx r0 *(3,4) -(2,5) r2 P(1,7) /(6,8)");
}

TEST(Derive, MemoReturnsTheStoredCopy)
{
    expression e("x^2");
    const expression first = e.derive("x");
    EXPECT_TRUE(first.variables.empty());
    EXPECT_TRUE(first.derivees.empty());
    // Emptying the shared tree turns it into a detector: a second derivation would leave nodes in
    // it.
    arbre_derive.clear();
    const expression second = e.derive("x");
    EXPECT_EQ(second.chaine, "(2)*(x)");
    EXPECT_TRUE(arbre_derive.empty()); // not derived again
    EXPECT_EQ(e.derivees.count("x"), 1u);
}

TEST(Derive, UndefinedInputsGiveAnEmptyResult)
{
    arbre_derive.clear();
    // An empty tree has size() - 1 = -1 as its root index, so -1 must be accepted and passed back
    // without appending.
    EXPECT_EQ(Derive_de_Arbre({}, -1, "x"), -1);
    EXPECT_TRUE(arbre_derive.empty());
    expression empty;
    const expression d = empty.derive("x");
    EXPECT_TRUE(d.arbre.empty());
    EXPECT_EQ(d.chaine, "");
}

TEST(Simplify, RemovesOnlyNeutralAndAbsorbingConstants)
{
    // Quotients by 1, differences from 0 and equal operands of a minus stay as they are. The last
    // pair needs rules that build on each other: x*1 gives x, and only then does x+0 give x.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(x)*(1)", "x"},       {"1*x", "x"},
        {"(0)*(x)", "0"},       {"x*0", "0"},
        {"x+0", "x"},           {"0+x", "x"},
        {"x-0", "x"},           {"(x)^(1)", "x"},
        {"(-(0))", "0"},        {"(2)*(3)", "(2)*(3)"},
        {"(x)/(1)", "(x)/(1)"}, {"(0)-(x)", "(0)-(x)"},
        {"x-x", "(x)-(x)"},     {"(x*1+0)*(y^1-0)", "(x)*(y)"},
    };
    for (const auto& [text, expected] : cases) {
        expression e(text);
        e.Simplify();
        EXPECT_EQ(e.chaine, expected) << text;
    }
}

// A random text rich in the constants 0 and 1, which the rules remove.
std::string random_text_with_neutral_constants(std::mt19937& rng, int depth)
{
    // At depth 0 only the four leaves can be drawn, which ends the recursion.
    std::uniform_int_distribution<int> pick(0, depth > 0 ? 10 : 3);
    auto sub = [&] { return random_text_with_neutral_constants(rng, depth - 1); };
    switch (pick(rng)) {
    case 0: return "x";
    case 1: return "y";
    case 2: return "0";
    case 3: return "1";
    case 4: return "(" + sub() + "+" + sub() + ")";
    case 5: return "(" + sub() + "-" + sub() + ")";
    case 6: return "(" + sub() + "*" + sub() + ")";
    case 7: return "(" + sub() + ")^" + (pick(rng) % 2 ? "1" : "2");
    case 8: return "(-(" + sub() + "))";
    case 9: return "sin(" + sub() + ")";
    default: return "(" + sub() + "/" + sub() + ")";
    }
}

void expect_same_as_single_passes(const tree_t& tree, const std::string& what)
{
    expression fast, slow;
    fast.arbre = slow.arbre = tree;
    fast.Simplify();
    while (slow.simplify() == 0) {}
    // Simplify refreshes chaine itself; after bare passes the text has to be rendered here.
    slow.ArbreToChaine();
    ASSERT_EQ(fast.arbre.size(), slow.arbre.size());
    for (std::size_t k = 0; k < fast.arbre.size(); ++k) {
        const Node &f = fast.arbre[k], &s = slow.arbre[k];
        ASSERT_TRUE(f.type == s.type && f.numero == s.numero && f.gauche == s.gauche && f.droite == s.droite &&
                    f.nom == s.nom && f.valeur == s.valeur)
            << what << " slot " << k;
    }
    EXPECT_EQ(fast.chaine, slow.chaine) << what;
}

// Simplify skips the quadratic rewrites of the one-rewrite-per-pass
// definition; the final slots and their numbers must be the same, on parsed
// trees and on derivatives.
TEST(Simplify, EqualsRepeatedSinglePasses)
{
    std::vector<std::string> texts = {
        "x*y*z*w",
        "(x*1+0)*(y^1-0)*(-(0)+z)",
        "x/y/z",
        "sin(x*y)*cos(x*1)^2",
        "exp(x*x*x)/ln(y)",
        "((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)",
        "1*(0+x*(1*(y+0)))",
    };
    std::mt19937 rng(21);
    for (int k = 0; k < 300; ++k) texts.push_back(random_text_with_neutral_constants(rng, 6));
    for (const std::string& text : texts) {
        const expression e(text);
        expect_same_as_single_passes(e.arbre, text);
        // No text contains q, so its derivative has a zero for each variable, which gives the
        // rules plenty to fold.
        for (const char* v : {"x", "y", "z", "q"}) {
            arbre_derive.clear();
            // Called directly because derive returns a tree that is already simplified, which
            // would leave little to compare.
            Derive_de_Arbre(e.arbre, static_cast<int>(e.arbre.size()) - 1, v);
            expect_same_as_single_passes(arbre_derive, text + " d/d" + v);
        }
    }
}

// A long sum: its derivative is a chain of zeros that single passes take a
// quadratic number of rewrites to fold.
TEST(Simplify, LongSumsFoldInLinearTime)
{
    std::string text = "x";
    for (int k = 0; k < 20000; ++k) text += "+x";
    expression sum(text + "+1");
    EXPECT_EQ(sum.derive("y").chaine, "0");
    // The 20001 terms x each give 1 and the constant gives 0. Integers of this size are exact in a
    // double, so the enclosure is a point, and an empty box suffices because no variable remains.
    EXPECT_EQ(sum.derive("x").Evalue(domain()), interval(20001.0));
}

// Every rule checked by value: the derivative at a point against a central
// finite difference. Text comparisons miss a wrong sign or factor in a rule
// that no listed case exercises.
TEST(Derive, AgreesWithCentralDifferences)
{
    const std::vector<std::string> texts = {
        "x*y-x/y+x^3*y^2",
        "sin(x*y)+cos(x-y)",
        "exp(x)*ln(y)",
        "sqrt(x*x+y)",
        "-x/(1+y^2)",
        "cosh(x)-sinh(y*x)",
        "tan(x/3)+atan(y*x)",
        "sqr(x-y)*sqr(x)",
        "x^y",
        "2^x*y^(x*y)",
        "x^x-(1+y*y)^sin(x)",
        "((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)",
        "1+x*(1-u)",
        "exp(-x^2)*cos(3*y)/(2+sin(x))",
    };
    std::mt19937 rng(11);
    // Positive coordinates keep ln, sqrt and the real powers defined.
    std::uniform_real_distribution<double> uniform(0.3, 1.2);
    for (const std::string& text : texts) {
        expression e(text);
        std::set<std::string> names; // exponents included, which `variables` skips
        for (const Node& node : e.arbre)
            if (node.type == 'V') names.insert(node.nom);
        for (const std::string& v : names) {
            const expression d = e.derive(v);
            for (int trial = 0; trial < 5; ++trial) {
                domain point;
                for (const std::string& name : names) point[name] = interval(uniform(rng));
                // Keeps x1 - x0 near 1. Independent draws could almost coincide, and the cube in
                // the divisor would then blow up the difference quotient.
                if (point.count("x1")) point["x1"] = interval(point["x0"].inf() + 1.0);
                // Read after x1 is moved, since v may be x1 itself.
                const double p = point[v].inf();
                // A central difference errs by about h squared, 1e-12, plus rounding of about
                // 1e-16/h = 1e-10. Both are far below the tolerance of 1e-5.
                const double h = 1e-6;
                domain plus = point, minus = point;
                plus[v] = interval(p + h);
                minus[v] = interval(p - h);
                const double difference = (e.Evalue(plus).mid() - e.Evalue(minus).mid()) / (2 * h);
                const double derivative = d.Evalue(point).mid();
                EXPECT_NEAR(derivative, difference, 1e-5 * (1 + std::fabs(difference)))
                    << "d/d" << v << " " << text << " = " << d.chaine;
            }
        }
    }
}

} // namespace
