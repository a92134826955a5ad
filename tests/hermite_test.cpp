/*
 * Checks interval enclosures of a cubic smooth step and of its slope against endpoints worked out
 * by hand. The tests share one constant step on [0, 1], and the last adds windows lying wholly to
 * either side of the argument.
 */
#include <gtest/gtest.h>

#include "hermite.h"

namespace {

const hermite unit_step(interval(0.0, 1.0));

// Allows a small tolerance at both ends, since rounding may move an endpoint off the decimal in
// the test.
void expect_near_interval(const interval& actual, double lo, double hi, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.inf(), lo, tolerance) << actual;
    EXPECT_NEAR(actual.sup(), hi, tolerance) << actual;
}

TEST(Hermite, Construction)
{
    EXPECT_EQ(unit_step.lower, 0.0);
    EXPECT_EQ(unit_step.middle, 0.5);
    EXPECT_EQ(unit_step.upper, 1.0);
    EXPECT_TRUE(unit_step.shape.variables == std::set<std::string>{"x"});
    EXPECT_TRUE(unit_step.shape_prime.variables == std::set<std::string>{"x"});
}

TEST(Hermite, StepEnclosures)
{
    EXPECT_TRUE(unit_step.evalue(interval(0.5)).contains(0.5));
    EXPECT_EQ(unit_step.evalue(interval(-3.0, -2.0)), interval(0.0));
    EXPECT_EQ(unit_step.evalue(interval(2.0, 3.0)), interval(1.0));
    // The argument covers the whole window, so the result is the step's full range, from 0 before
    // it to 1 after it.
    EXPECT_EQ(unit_step.evalue(interval(-1.0, 2.0)), interval(0.0, 1.0));
    // s(0.25) = 0.15625, s(0.75) = 0.84375; the step rises.
    expect_near_interval(unit_step.evalue(interval(0.25, 0.75)), 0.15625, 0.84375);
}

TEST(Hermite, SlopeEnclosures)
{
    EXPECT_TRUE(unit_step.evalue_prime(interval(0.5)).contains(1.5));
    expect_near_interval(unit_step.evalue_prime(interval(-1.0, 2.0)), 0.0, 1.5);
    expect_near_interval(unit_step.evalue_prime(interval(0.1, 0.2)), 0.54, 0.96);
    expect_near_interval(unit_step.evalue_prime(interval(0.8, 0.9)), 0.54, 0.96);
    // The peak 6 * 0.5 * 0.5 = 1.5 is inside, and the lower end is 6 * 0.9 * 0.1 = 0.54, below the
    // 1.44 at 0.4.
    expect_near_interval(unit_step.evalue_prime(interval(0.4, 0.9)), 0.54, 1.5);  // across the midpoint
    expect_near_interval(unit_step.evalue_prime(interval(0.3, 2.0)), 0.0, 1.5);   // leaves the window
    expect_near_interval(unit_step.evalue_prime(interval(-1.0, 0.2)), 0.0, 0.96); // enters it
    EXPECT_EQ(unit_step.evalue_prime(interval(1.0, 2.0)), interval(0.0));
    EXPECT_EQ(unit_step.evalue_prime(interval(-2.0, -1.0)), interval(0.0));
}

TEST(Hermite, WindowsAwayFromTheInterval)
{
    const hermite left(interval(-5.0, -4.0)), right(interval(4.0, 5.0));
    const interval x(0.0, 1.0);
    // The window ends at -4, before x begins, so the step has finished rising; the right window
    // has not begun.
    EXPECT_EQ(left.evalue(x), interval(1.0));
    EXPECT_EQ(left.evalue_prime(x), interval(0.0));
    EXPECT_EQ(right.evalue(x), interval(0.0));
    EXPECT_EQ(right.evalue_prime(x), interval(0.0));
}

} // namespace
