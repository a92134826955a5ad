/*
 * Checks how the text of an expression becomes a tree, and two operations that read that tree.
 * Parsing stores nodes in post-order, so operands come before their node and the root is last;
 * most tests render this array with tree_text and compare strings. The loud parse reports skipped
 * characters and errors on stdout, which is captured, whereas the quiet one throws. The parser's
 * tree and the derivation tree are globals shared by successive calls, so tests check for
 * leftovers or clear them first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "test_support.h"
#include "tree_support.h"

using namespace occlp;

namespace {

// Numbers in brackets are operand positions in the array. In "1+x*(1-u)" the leaves r1 Vx r1 Vu
// take 0 to 3, so -(2,3) is node 4, *(1,4) node 5 and +(0,5) the root, node 6.
struct ParseCase {
    std::string text;
    std::string nodes;  // tree_text of the parse
    std::string output; // what the scanner and parser print
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its messages.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

const std::string syntax_error = "ERREUR DE BISON: syntax error\n";

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, BuildsTheTreeInPostOrderAndPrintsWhatItSkips)
{
    const ParseCase& c = GetParam();
    expression e;
    const std::string printed = captured_stdout([&] { e = expression(c.text); });
    EXPECT_EQ(tree_text(e.arbre), c.nodes);
    EXPECT_EQ(printed, c.output);
    EXPECT_EQ(e.chaine, c.text); // kept exactly as given
    // Each node also carries its own index, which must match its place in the array.
    for (std::size_t k = 0; k < e.arbre.size(); ++k) EXPECT_EQ(e.arbre[k].numero, static_cast<int>(k));
}

// The rows fix precedence (a power binds tighter than unary minus), left association even for ^,
// and the accepted spellings: sin, Sin and SIN are functions, but sIn is a variable. Skipped
// characters are echoed, and a syntax error keeps the nodes built before it, as "2x" keeps r2.
INSTANTIATE_TEST_SUITE_P(
    Texts, Parse,
    ::testing::Values(
        ParseCase{"x + u", "Vx Vu +(0,1)", "  "}, ParseCase{"0", "r0", ""},
        ParseCase{"1+x*(1-u)", "r1 Vx r1 Vu -(2,3) *(1,4) +(0,5)", ""}, ParseCase{"-x^2", "Vx N(0) r2 P(1,2)", ""},
        ParseCase{"x^-1", "Vx r1 N(1) P(0,2)", ""}, ParseCase{"-2*x", "r2 N(0) Vx *(1,2)", ""},
        ParseCase{"a-b-c", "Va Vb -(0,1) Vc -(2,3)", ""}, ParseCase{"a/b/c", "Va Vb /(0,1) Vc /(2,3)", ""},
        ParseCase{"a^b^c", "Va Vb P(0,1) Vc P(2,3)", ""},
        ParseCase{"cos(x)*sin(y)+sqrt(z)", "Vx C(0) Vy S(2) *(1,3) Vz R(5) +(4,6)", ""},
        ParseCase{"COSH(a)+Sinh(b)-tan(c)*ATAN(d)/Exp(e)^ln(f)+sqr(g)",
                  "Va h(0) Vb i(2) +(1,3) Vc T(5) Vd A(7) *(6,8) Ve E(10) Vf L(12) P(11,13) /(9,14) -(4,15) Vg 2(17) "
                  "+(16,18)",
                  ""},
        ParseCase{"1.5e-3", "r0.0015", ""}, ParseCase{"2.5E+10", "r2.5e+10", ""}, ParseCase{"007", "r7", ""},
        ParseCase{"3.", "r3", "."}, ParseCase{".5", "r5", "."}, ParseCase{"a\t+b,", "Va Vb +(0,1)", "\t,"},
        ParseCase{"SIN(x)", "Vx S(0)", ""}, ParseCase{"Sin(x)", "Vx S(0)", ""},
        ParseCase{"cosx+sin2+sqrtx+Partial+pI", "Vcosx Vsin2 +(0,1) Vsqrtx +(2,3) VPartial +(4,5) VpI +(6,7)", ""},
        ParseCase{"sIn(x)", "VsIn", syntax_error},
        ParseCase{"log(x)+LOG(y)*Log(z)", "Vx L(0) Vy L(2) Vz L(4) *(3,5) +(1,6)", ""},
        ParseCase{"2x", "r2", syntax_error}, ParseCase{"x_1", "Vx", syntax_error}, ParseCase{"x;", "Vx", syntax_error},
        ParseCase{"x;y", "Vx", syntax_error}, ParseCase{"", "", syntax_error},
        ParseCase{"2*partial_x+y*partial_y", "r2 px *(0,1) Vy py *(3,4) +(2,5)", ""},
        ParseCase{"x*y*partial_y", "Vx Vy *(0,1) py *(2,3)", ""},
        ParseCase{"(a+b)*partial_x", "Va Vb +(0,1) px *(2,3)", ""}, ParseCase{"partial_x*3", "px", syntax_error},
        ParseCase{"a+b*partial_x", "Va Vb", syntax_error}));

std::string nested(int depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); }

TEST(Parse, TheStackHoldsTwoHundredEntries)
{
    expression deep;
    EXPECT_EQ(captured_stdout([&] { deep = expression(nested(196)); }), "");
    EXPECT_EQ(tree_text(deep.arbre), "Vx");

    expression too_deep;
    EXPECT_EQ(captured_stdout([&] { too_deep = expression(nested(197)); }), "ERREUR DE BISON: memory exhausted\n");
    // Parentheses add no nodes, so at most the single x was stored before the stack ran out.
    EXPECT_LE(too_deep.arbre.size(), 1u);
}

TEST(Parse, EachParseStartsAfresh)
{
    captured_stdout([] { expression("x+"); }); // stops inside the text
    const expression next("y");
    EXPECT_EQ(tree_text(next.arbre), "Vy");
    // The global tree must hold the latest parse alone, with nothing of the abandoned "x+".
    EXPECT_EQ(tree_text(arbre_de_node), "Vy");
}

// The quiet parse, for texts that come from files: the same trees, nothing
// printed, and every text that the loud parse would skip, stop on or leave
// empty refused with the column of its first fault.
TEST(QuietParse, RefusesWhatIsNotAnExpressionWithItsColumn)
{
    struct Case {
        const char* text;
        const char* reason; // "" when the text parses
        // Columns count from 1. A text that ends too soon reports its last character, 5 for
        // "sin(x", and an empty or blank one reports 0.
        int column;
    };
    const Case cases[] = {
        {"1+x*(1-u)", "", 0},
        {"x + u", "", 0},
        {"", "the expression is empty", 0},
        {" \t ", "the expression is empty", 0},
        {"x+", "the expression ends too soon", 2},
        {"sin(x", "the expression ends too soon", 5},
        {"x y", "syntax error", 3},
        {"(x))", "syntax error", 4},
        {"x^2;y", "the character ';' is not part of any expression", 4},
        {"x+@u", "the character '@' is not part of any expression", 3},
        {"x\x01", "the byte 0x01 is not part of any expression", 2},
        {"partial_x", "", 0}, // an operator symbol: the grammar takes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        int column = -1;
        const std::string printed = captured_stdout([&] {
            try {
                const expression e = expression::parsed(c.text);
                // Reached only if the quiet parse accepted the text, so for a refused one the
                // captured output comes from the quiet parse alone.
                const expression loud(c.text);
                EXPECT_EQ(e.arbre.size(), loud.arbre.size());
                EXPECT_EQ(e.variables, loud.variables);
            } catch (const occlp::syntax_error& error) {
                reason = error.reason();
                column = error.column();
            }
        });
        EXPECT_EQ(reason, c.reason);
        if (*c.reason) {
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(printed, "");
        }
    }
}

TEST(Trees, CopyAppendsToTheDerivationTree)
{
    const expression e("cos(x)*y");
    arbre_derive.clear();
    // The result is the index of the copied root in arbre_derive, here 3 because the tree was
    // empty.
    EXPECT_EQ(Copie_de_Arbre(e.arbre, 3), 3);
    EXPECT_EQ(tree_text(arbre_derive), "Vx C(0) Vy *(1,2)");
    EXPECT_EQ(Copie_de_Arbre(e.arbre, 2), 4); // a leaf: one node, at the previous size
    EXPECT_EQ(arbre_derive.size(), 5u);
    EXPECT_EQ(Copie_de_Arbre(arbre_derive, 3), 8); // copying from itself is safe
    // The second copy of the product starts at index 5, so its operands shift by 5: C(0) becomes
    // C(5) and *(1,2) becomes *(6,7).
    EXPECT_EQ(tree_text(arbre_derive), "Vx C(0) Vy *(1,2) Vy Vx C(5) Vy *(6,7)");
    EXPECT_EQ(Copie_de_Arbre(e.arbre, -1), -1);
    EXPECT_EQ(arbre_derive.size(), 9u);
}

// A variable found only in an exponent is left out, so "2^x" has none, while partial_x does count
// x.
TEST(Trees, VariablesSkipTheExponent)
{
    using names = std::set<std::string>;
    const std::vector<std::pair<std::string, names>> cases = {
        {"x^y", {"x"}},
        {"2^x", {}},
        {"cos(x)*y", {"x", "y"}},
        {"tan(z)", {"z"}},
        {"3", {}},
        {"2*partial_x+y*partial_y", {"x", "y"}},
        {"b-a/sqr(c)", {"a", "b", "c"}},
    };
    for (const auto& [text, expected] : cases) {
        const expression e(text);
        EXPECT_EQ(variables2eq(e.arbre, static_cast<int>(e.arbre.size()) - 1), expected) << text;
        EXPECT_EQ(e.variables, expected) << text;
    }
    // An empty tree has root index -1, which must yield no names.
    EXPECT_TRUE(variables2eq({}, -1).empty());
}

} // namespace
