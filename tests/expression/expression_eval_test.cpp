#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/expression/expression.h"
#include "test_support.h"

using namespace occlp;

namespace {

const double inf = HUGE_VAL;

interval value(const std::string& text, const domain& b)
{
    expression e;
    captured_stdout([&] { e = expression(text); });
    return e.Evalue(b);
}

TEST(Evaluate, NaturalExtension)
{
    const domain x_m1_2 = box({{"x", interval(-1.0, 2.0)}});
    EXPECT_EQ(value("x*x", x_m1_2), interval(-2.0, 4.0));
    EXPECT_EQ(value("x^2", x_m1_2), interval(0.0, 4.0));
    EXPECT_EQ(value("1+x*(1-u)", box({{"x", interval(0.0, 1.0)}, {"u", interval(0.0, 1.0)}})), interval(1.0, 2.0));
    EXPECT_EQ(value("x-x", box({{"x", interval(0.0, 1.0)}})), interval(-1.0, 1.0));
    EXPECT_EQ(value("-x", box({{"x", interval(1.0, 2.0)}})), interval(-2.0, -1.0));
    EXPECT_EQ(value("y+1", box({{"x", interval(0.0, 1.0)}})), interval(1.0)); // y reads as 0
    EXPECT_EQ(value("1/x", box({{"x", interval(-1.0, 1.0)}})), interval::ENTIRE());
    EXPECT_EQ(value("sqrt(x)", box({{"x", interval(-1.0, 4.0)}})), interval(0.0, 2.0));
    EXPECT_EQ(value("0.5", domain()), interval(0.5));
    EXPECT_EQ(value("0.1", domain()), interval(std::nextafter(0.1, 0.0), 0.1)); // 0.1 lies between them
    EXPECT_EQ(value("sqr(x)", x_m1_2), interval(0.0, 4.0));
    EXPECT_TRUE(subset(value("atan(x)+tan(x)", box({{"x", interval(0.0, 1.0)}})), interval(-1e-300, 2.35)));
}

// A point integer exponent gives the integer power; any other exponent the
// real power, over the positive part of the base.
TEST(Evaluate, IntegerAndRealPowers)
{
    const domain b = box({{"x", interval(4.0, 9.0)}, {"n", interval(1.0, 3.0)}});
    EXPECT_TRUE(subset(interval(2.0, 3.0), value("x^0.5", b)) && value("x^0.5", b).width() < 1.0 + 1e-14);
    EXPECT_TRUE(subset(interval(4.0, 729.0), value("x^n", b)) && value("x^n", b).width() < 725.0 + 1e-11);
    EXPECT_EQ(value("x^(-1)", box({{"x", interval(2.0, 4.0)}})), interval(0.25, 0.5));
    EXPECT_EQ(value("x^2", box({{"x", interval(-2.0, 3.0)}})), interval(0.0, 9.0));
    EXPECT_EQ(value("x^3", box({{"x", interval(-2.0, 3.0)}})), interval(-8.0, 27.0));
    const interval root = value("x^2.9", box({{"x", interval(-2.0, 3.0)}})); // x < 0 has no real power
    EXPECT_EQ(root.inf(), 0.0);
    EXPECT_TRUE(root.contains(std::pow(3.0, 2.9)) && root.sup() < std::pow(3.0, 2.9) * (1 + 1e-14));
    EXPECT_TRUE(value("x^0.5", box({{"x", interval(-2.0, -1.0)}})).isEmpty());
    EXPECT_EQ(value("x^0.5", box({{"x", interval(0.0)}})), interval(0.0));
    EXPECT_TRUE(value("x^(-0.5)", box({{"x", interval(0.0)}})).isEmpty());
    EXPECT_EQ(value("x^(-0.5)", box({{"x", interval(0.0, 4.0)}})).sup(), HUGE_VAL);
    // No int stands for these exponents: nothing is claimed, or no more
    // than the real power holds (1e300 lies between two doubles).
    EXPECT_EQ(value("x^1e300", box({{"x", interval(-2.0, 3.0)}})), interval::ENTIRE());
    EXPECT_EQ(value("x^1e300", box({{"x", interval(2.0, 3.0)}})).inf(), DBL_MAX);
    EXPECT_EQ(value("x^(-2147483649)", b), interval::ENTIRE());
    EXPECT_EQ(value("x^(-2147483648)", box({{"x", interval(1.0)}})), interval(1.0));
    EXPECT_TRUE(value("x^sqrt(0-1)", b).isEmpty()); // an empty exponent
}

// Real powers against MPFR at sampled points of random boxes.
TEST(Evaluate, RealPowersEncloseTheExactValues)
{
    mpfr::mpreal::set_default_prec(200);
    std::mt19937 rng(12);
    const expression e("x^y");
    for (int trial = 0; trial < 2000; ++trial) {
        const domain b = random_box({"x", "y"}, rng, trial % 2 ? 0.0 : 1e-3, trial % 3 ? 4.0 : 50.0, 2.0);
        const interval enclosure = e.Evalue(b);
        for (int sample = 0; sample < 5; ++sample) {
            const domain p = random_point(b, rng);
            const mpfr::mpreal exact =
                mpfr::pow(mpfr::mpreal(p.at_or_zero("x").inf()), mpfr::mpreal(p.at_or_zero("y").inf()));
            ASSERT_TRUE(enclosure.inf() <= exact && exact <= enclosure.sup())
                << "x = " << p.at_or_zero("x").inf() << ", y = " << p.at_or_zero("y").inf() << ": " << enclosure;
        }
    }
}

// A decimal constant is the tightest interval of doubles around the number
// it writes, a point where a double is that number; through derivation and
// simplification too.
TEST(Evaluate, ConstantsAsWritten)
{
    mpfr::mpreal::set_default_prec(400);
    const domain none;
    for (const char* text : {"0.1", "1e-7", "1.0000001", "0.10000000000000000001", "0.3", "2.5e-300",
                             "123456789012345678901234567890", "0.5", "3", "1e22", "1e23", "4503599627370497"}) {
        const interval v = value(text, none);
        const mpfr::mpreal exact(text);
        ASSERT_TRUE(v.inf() <= exact && exact <= v.sup()) << text << ": " << v;
        // Tightest: a point where it can be, otherwise two adjacent doubles.
        if (exact == mpfr::mpreal(v.inf())) EXPECT_TRUE(v.isPoint()) << text;
        else EXPECT_EQ(std::nextafter(v.inf(), inf), v.sup()) << text;
    }
    // 1e20 (0.1 - 0.10000000000000000001) is -1 exactly: not the 0 of doubles.
    const interval minus_one = value("1e20*(0.1-0.10000000000000000001)", none);
    EXPECT_LE(minus_one.inf(), -1.0);
    EXPECT_GE(minus_one.sup(), -1.0);
    // x * 1.0000000000000000001 is not x; its derivative is that constant.
    expression e("x*1.0000000000000000001");
    const domain one = box({{"x", interval(1.0)}});
    EXPECT_FALSE(e.Evalue(one).isPoint());
    EXPECT_FALSE(e.derive("x").Evalue(one).isPoint());
    // A power whose exponent is written between doubles.
    EXPECT_FALSE(expression("x^2.0000000000000000001").derive("x").Evalue(box({{"x", interval(2.0)}})).isPoint());
}

TEST(Evaluate, UndefinedTreesAreEmpty)
{
    EXPECT_TRUE(expression().Evalue(domain()).isEmpty());
    const expression e("x+1");
    EXPECT_TRUE(Eval(e.arbre, -1, domain()).isEmpty());
    EXPECT_TRUE(Eval(e.arbre, 3, domain()).isEmpty());
    EXPECT_TRUE(value("2*partial_x", domain()).isEmpty());
}

TEST(Evaluate, EmptyAndUnboundedBoxesPropagate)
{
    EXPECT_TRUE(value("x*y+1", box({{"x", interval::EMPTY()}, {"y", interval(1.0)}})).isEmpty());
    EXPECT_EQ(value("exp(x)", box({{"x", interval(-inf, 0.0)}})).inf(), 0.0);
    EXPECT_EQ(value("x*0", box({{"x", interval(0.0, inf)}})), interval::ENTIRE());
    EXPECT_EQ(value("ln(x)", box({{"x", interval(0.0)}})), interval(-inf, -DBL_MAX));
}

// The enclosure holds every value of the expression on the box.
TEST(Evaluate, ContainsSampledValues)
{
    const std::vector<std::string> texts = {"x*y-x/(y+2)+x^3", "sin(x*y)+cos(x-y)*exp(x)", "sqrt(x*x+y*y)-ln(2+x)",
                                            "cosh(x)-sinh(y)*atan(x)", "((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)"};
    std::mt19937 rng(5);
    for (const std::string& text : texts) {
        const expression e(text);
        for (int trial = 0; trial < 50; ++trial) {
            domain b = random_box(e.variables, rng, -1.0, 2.0, 1.0);
            if (b.count("x1")) b["x1"] = b["x0"] + interval(2.0);
            const interval enclosure = e.Evalue(b);
            for (int sample = 0; sample < 20; ++sample) {
                const interval y = e.Evalue(random_point(b, rng));
                EXPECT_TRUE(subset(y, enclosure)) << text << " " << y << " not in " << enclosure;
            }
        }
    }
}

} // namespace
