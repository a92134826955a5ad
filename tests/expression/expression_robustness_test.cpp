// Hostile inputs through the public operations: whatever is passed, the answer
// is the specified result or a clear error, never a crash, a leak or a hang.
#include <malloc.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <thread>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "occlp/expression/expression_walk.h"
#include "occlp/interval/mesh.h"
#include "test_support.h"

using namespace occlp;

namespace {

std::string repeated(const std::string& first, const std::string& step, int times)
{
    std::string text = first;
    text.reserve(first.size() + step.size() * times);
    for (int k = 0; k < times; ++k) text += step;
    return text;
}

TEST(Robustness, HostileBoxes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    const std::vector<interval> values = {interval(nan, 1.0),  interval(-inf, inf),   interval(inf),
                                          interval(-inf),      interval::EMPTY(),     interval(0.0),
                                          interval(-inf, 0.0), interval(1e308, 1e308)};
    const std::vector<std::string> texts = {"x/y+sqrt(x)-ln(y)", "exp(x*y)^3", "sin(x)/cos(y)+tan(x*y)",
                                            "x^y-atan(x)/sqr(y)", "cosh(x)-sinh(y)*(x-y)^-2"};
    for (const std::string& text : texts) {
        expression e(text);
        for (const interval& x : values) {
            for (const interval& y : values) {
                domain box;
                box["x"] = x;
                box["y"] = y;
                const interval value = e.Evalue(box), centred = e.forme_centre(box), grid = e.Evalue_en_coupant(box, 2);
                if (x.isEmpty() || y.isEmpty()) {
                    // An empty variable empties every enclosure.
                    EXPECT_TRUE(value.isEmpty() && centred.isEmpty() && grid.isEmpty()) << text;
                } else if (!value.isEmpty()) {
                    // The grid's cells lie in the box, their hull with the
                    // centre's value meets the box's enclosure.
                    EXPECT_FALSE(!grid.isEmpty() && disjoint(grid, value)) << text << ' ' << x << ' ' << y;
                }
            }
        }
    }
}

TEST(Robustness, HugeAndOutOfRangeExponents)
{
    domain box;
    box["x"] = interval(0.5, 2.0);
    for (const std::string text : {"x^1e300", "x^-1e300", "x^-2147483649", "x^2147483648"}) {
        expression e(text);
        // Nothing claimed; or, where the exponent lies between two doubles
        // (1e300), what the real power holds: all of [0, inf] here.
        const interval v = e.Evalue(box);
        EXPECT_TRUE(v == interval::ENTIRE() || v == interval(0.0, HUGE_VAL)) << text << ": " << v;
        // The derivative claims nothing either, but is defined.
        EXPECT_TRUE(interval_detail::is_unbounded(e.derive("x").Evalue(box))) << text;
    }
    // On negative bases, whose power 1e300 (an even integer) is defined, the
    // derivative's exponent 1e300 - 1 holds integers: never the empty set,
    // which would pass for an enclosure of nothing.
    expression huge("x^1e300");
    for (const interval& x : {interval(-2.0, -1.0), interval(-1.0)}) {
        domain negative;
        negative["x"] = x;
        EXPECT_FALSE(huge.derive("x").Evalue(negative).isEmpty()) << x;
        const interval centred = huge.forme_centre(negative);
        EXPECT_FALSE(centred.isEmpty()) << x;
        if (x.isPoint()) {
            EXPECT_TRUE(centred.contains(1.0)) << centred; // (-1)^1e300 = 1
        }
    }
    // Any real exponent: x^y over x in [0.5, 2] covers (0, +inf).
    EXPECT_EQ(expression("x^(0*(1/0))").Evalue(box), interval(0.0, HUGE_VAL));
    const interval at_max = expression("x^2147483647").Evalue(box);
    EXPECT_EQ(at_max.inf(), 0.0);
    EXPECT_EQ(at_max.sup(), HUGE_VAL);
}

TEST(Robustness, LongTextsMakeDeepTrees)
{
    // 100,001 characters, a tree 50,000 levels deep.
    expression sum(repeated("x", "+x", 50000));
    ASSERT_EQ(sum.arbre.size(), 100001u);
    domain box;
    box["x"] = interval(1.0, 2.0);
    EXPECT_EQ(sum.Evalue(box), interval(50001.0, 100002.0));
    sum.ArbreToChaine();
    EXPECT_EQ(sum.chaine.size(), 100001u);
    EXPECT_EQ(sum.derive("x").Evalue(box), interval(50001.0));
    EXPECT_EQ(sum.variables, std::set<std::string>{"x"});
    arbre_derive.clear();
    EXPECT_EQ(Copie_de_Arbre(sum.arbre, 100000), 100000);

    expression difference(repeated("x", "-x", 30000));
    EXPECT_EQ(difference.Evalue(box), interval(1.0 - 2.0 * 30000, 2.0 - 30000));
    EXPECT_EQ(difference.derive("x").Evalue(box), interval(1.0 - 30000));
}

TEST(Robustness, DerivationsTooLargeAreAClearError)
{
    // The product rule copies the factors: a long product's derivative has a
    // number of nodes quadratic in its length.
    expression product(repeated("x", "*x", 3000));
    EXPECT_THROW(product.derive("x"), std::length_error);
    EXPECT_EQ(product.derivees.count("x"), 0u);
    EXPECT_EQ(expression("x*x*x").derive("x").chaine, "(x+x)*(x)+(x)*(x)"); // still usable afterwards
}

TEST(Robustness, DeepNestingStopsAtTheParserStack)
{
    for (const std::string prefix : {"-", "sin(", "("}) {
        std::string text;
        for (int k = 0; k < 5000; ++k) text += prefix;
        text += "x";
        expression e;
        const std::string printed = captured_stdout([&] { e = expression(text); });
        EXPECT_EQ(printed, "ERREUR DE BISON: memory exhausted\n") << prefix;
        // Nothing was reduced before the stack ran out: an empty expression.
        EXPECT_TRUE(e.arbre.empty()) << prefix;
        EXPECT_TRUE(e.Evalue(domain()).isEmpty());
        e.ArbreToChaine();
        EXPECT_EQ(e.chaine, "");
    }
}

TEST(Robustness, ArbitraryBytesParseToSomething)
{
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    expression e;
    const std::string printed = captured_stdout([&] { e = expression(bytes); });
    EXPECT_FALSE(printed.empty());
    // Whatever was built is a tree the walkers can take: every operand
    // stands before its node.
    for (std::size_t k = 0; k < e.arbre.size(); ++k)
        for (const int operand : {e.arbre[k].gauche, e.arbre[k].droite})
            EXPECT_TRUE(operand == -1 || (operand >= 0 && static_cast<std::size_t>(operand) < k)) << k;
    e.ArbreToChaine();
    const expression again(e.chaine);
    EXPECT_EQ(again.arbre.size(), e.arbre.size()) << e.chaine; // its rendering parses back whole
}

// The scanner's buffers, the trees and the memos are released: memory in use
// after 10,000 more parses and derivations is what it was after the first 1,000.
TEST(Robustness, RepeatedParsesDoNotGrowMemory)
{
    auto work = [](int times) {
        for (int k = 0; k < times; ++k) {
            expression e("sin(x*y)+" + std::to_string(k) + "*exp(-x)/(1+y^2) @");
            e.derive("x");
            e.derive("y");
        }
    };
    captured_stdout([&] { work(1000); });
    const std::size_t before = mallinfo2().uordblks;
    captured_stdout([&] { work(10000); });
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
}

// A deep walk runs on a stack of its own in the calling thread: the caller's
// rounding scope holds there, so round-to-nearest work inside it is right.
TEST(Robustness, DeepWalksStayInTheCallingThread)
{
    tree_t deep = expression(repeated("x", "+x", 3000)).arbre;
    const std::thread::id caller = std::this_thread::get_id();
    rounding_scope upward;
    bool same_thread = false, scope_seen = false;
    double third = 0.0;
    run_on_large_stack(deep, [&] {
        same_thread = std::this_thread::get_id() == caller;
        scope_seen = rounding_scope::active();
        nearest_rounding nearest;
        volatile double one = 1.0, three = 3.0;
        third = one / three;
    });
    EXPECT_TRUE(same_thread);
    EXPECT_TRUE(scope_seen);
    EXPECT_EQ(third, 0.33333333333333331); // rounded to nearest; upward gives ...37
    domain b;
    b["x"] = interval(1.0, 2.0);
    EXPECT_EQ(Eval(deep, static_cast<int>(deep.size()) - 1, b), interval(3001.0, 6002.0));
}

} // namespace
