/*
 * Checks a map from variable names to interval coefficients, lowest order first: built from a box
 * or filled by hand, evaluated at a time interval into a box, read with zero as default, and
 * printed. Results are compared for exact equality, so the inputs are numbers whose sums and
 * products are exact in binary.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "occlp/expression/taylor.h"
#include "test_support.h"

using namespace occlp;

namespace {

TEST(Taylor, FromABoxHoldsTheOrderZeroCoefficients)
{
    const taylor T(box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0)}}));
    EXPECT_EQ(T.size(), 2u);
    EXPECT_EQ(T.find("x")->second, taylor::coefficients{interval(0.0, 1.0)});
    // The polynomial of a lone order-0 coefficient is that coefficient at any time.
    for (const interval& h : {interval(0.0), interval(0.5), interval(-3.0, 7.0)})
        EXPECT_EQ(T.evaluate(h), box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0)}}));
    EXPECT_TRUE(taylor().evaluate(interval(1.0)).empty());
}

TEST(Taylor, EvaluateSumsThePolynomialWithoutRemainder)
{
    taylor T;
    T["x"] = {interval(1.0), interval(2.0), interval(4.0)};
    T["y"] = {interval(0.0), interval(-1.0, 1.0)};
    const domain at_half = T.evaluate(interval(0.5));
    EXPECT_EQ(at_half.at_or_zero("x"), interval(3.0)); // 1 + 2 * 0.5 + 4 * 0.25
    EXPECT_EQ(at_half.at_or_zero("y"), interval(-0.5, 0.5));
    // Over a time interval the powers are enclosed as powers: h^2 over [-1, 1] is [0, 1].
    EXPECT_EQ(T.evaluate(interval(-1.0, 1.0)).at_or_zero("x"), interval(-1.0, 7.0));
    // An empty time must empty x, although its order-0 term does not depend on time.
    EXPECT_TRUE(T.evaluate(interval::EMPTY()).at_or_zero("x").isEmpty());
}

TEST(Taylor, MissingCoefficientsReadAsZero)
{
    taylor T;
    T["x"] = {interval(1.0), interval(2.0)};
    EXPECT_EQ(T.coefficient("x", 1), interval(2.0));
    EXPECT_EQ(T.coefficient("x", 2), interval(0.0));
    EXPECT_EQ(T.coefficient("w", 0), interval(0.0));
    // Reading a missing name must not insert it, as operator[] would.
    EXPECT_EQ(T.count("w"), 0u);
}

TEST(Taylor, Listing)
{
    taylor T;
    T["x"] = {interval(1.0), interval(0.5, 0.75)};
    T["a"] = {interval::EMPTY()};
    T["z"] = {};
    // Names print in sorted order, not insertion order, and z keeps its heading without
    // coefficients.
    EXPECT_EQ(captured_stdout([&] { T.out(); }), "\na: \n0:[ EMPTY ],\nx: \n0:[1, 1],1:[0.5, 0.75],\nz: \n\n");
    EXPECT_EQ(captured_stdout([] { taylor().out(); }), "\n");
}

} // namespace
