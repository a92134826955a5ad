#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tree_support.h"

#include "occlp/expression/expression.h"
#include "occlp/interval/mesh.h"

using namespace occlp;

namespace {

TEST(CentredForm, MeanValueForm)
{
    EXPECT_EQ(expression("x*x").forme_centre(box({{"x", interval(-1.0, 1.0)}})), interval(-2.0, 2.0));
    EXPECT_EQ(expression("x-x").forme_centre(box({{"x", interval(0.0, 1.0)}})), interval(0.0));
    EXPECT_EQ(expression("3").forme_centre(box({{"x", interval(0.0, 1.0)}})), interval(3.0));

    // A derivative has no stored variables: its slopes come from its tree.
    expression square("x*x");
    expression slope = square.derive("x");
    EXPECT_EQ(slope.forme_centre(box({{"x", interval(0.0, 2.0)}})), interval(0.0, 4.0));
    expression cube("x^3");
    EXPECT_TRUE(subset(interval(0.0, 12.0), cube.derive("x").forme_centre(box({{"x", interval(0.0, 2.0)}}))));

    // The derivative has no slope for a variable in an exponent: the range
    // of x^y, [2, 9] here, is still enclosed.
    expression power("x^y");
    EXPECT_TRUE(
        subset(interval(2.0, 9.0), power.forme_centre(box({{"x", interval(2.0, 3.0)}, {"y", interval(1.0, 2.0)}}))));

    // A variable the box lacks contributes [0, 0] times its slope.
    EXPECT_EQ(expression("x+y").forme_centre(box({{"x", interval(0.0, 2.0)}})), interval(0.0, 2.0));
}

TEST(GridEvaluation, HullOfTheCellsAndTheCentre)
{
    const expression square("x*x");
    const domain unit = box({{"x", interval(-1.0, 1.0)}});
    EXPECT_EQ(square.Evalue_en_coupant(unit, 2), interval(0.0, 1.0));
    EXPECT_EQ(square.Evalue_en_coupant(unit, 1), interval(-1.0, 1.0));
    EXPECT_EQ(square.Evalue_en_coupant(unit, 0), interval(0.0)); // no cells: the centre alone
    EXPECT_EQ(square.Evalue_en_coupant(unit, -3), interval(0.0));
    EXPECT_EQ(square.Evalue_en_coupant(box({{"x", interval(3.0)}}), 4), interval(9.0));

    // The single cell of n = 1 has the upper bound recomputed as a + (b - a).
    const expression x("x");
    const domain odd = box({{"x", interval(0.1, 0.3)}});
    EXPECT_EQ(x.Evalue_en_coupant(odd, 1).sup(), 0.1 + (0.3 - 0.1));

    expression op("x*x-x");
    // Cells [-1, 0] and [0, 1]: [-0.75, 2.25] and [-0.75, 0.25]; the centre 0.
    EXPECT_EQ(op.forme_centre_en_coupant(unit, 2), interval(-0.75, 2.25));
}

// Both refinements must still enclose every value on the box.
TEST(GridEvaluation, EnclosuresContainSampledValues)
{
    std::vector<std::string> texts = {"x*y-x/(y+3)+x^3", "sin(x*y)+cos(x-y)*exp(x)", "sqrt(x*x+y*y+1)-x*y^2",
                                      "cosh(x)-sinh(y)*x", "(x-y)^2*(2*x+y)/(1+y^2)"};
    std::mt19937 rng(3);
    for (int k = 0; k < 40; ++k) texts.push_back(random_smooth_text(rng, 4));
    for (const std::string& text : texts) {
        expression e(text);
        for (int trial = 0; trial < 10; ++trial) {
            const domain b = random_box({"x", "y"}, rng, -2.0, 4.0, 1.0);
            const interval grid = e.Evalue_en_coupant(b, 3);
            const interval centred = e.forme_centre(b);
            const interval both = e.forme_centre_en_coupant(b, 2);
            EXPECT_TRUE(subset(grid, e.Evalue(b))) << text;
            for (int sample = 0; sample < 30; ++sample) {
                const interval y = e.Evalue(random_point(b, rng));
                EXPECT_TRUE(subset(y, grid)) << text << ' ' << y << " not in " << grid;
                EXPECT_TRUE(subset(y, centred)) << text << ' ' << y << " not in " << centred;
                EXPECT_TRUE(subset(y, both)) << text << ' ' << y << " not in " << both;
            }
        }
    }
}

} // namespace
