// The bound that the data alone prove, T min l + min m, against its closed
// form: never above it (a sound bound), and within 1e-9 of it where the
// bisection can reach the minimum (the natural extension alone would not:
// x^2 - 2 x encloses [-3, 3.25] over [-0.5, 1.5], its least value -1).
#include <cmath>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/certificate/least_cost_bound.h"

using namespace occlp;

namespace {

struct least_cost_case {
    control_problem P;
    double exact; // T min l + min m
};

control_problem free_end(control_problem P, double earliest)
{
    P.earliest_end = earliest;
    return P;
}

} // namespace

TEST(LeastCostBound, MeetsTheClosedFormFromBelow)
{
    const interval X(-0.5, 1.5), U(-1.0, 1.0);
    const least_cost_case cases[] = {
        // min l = -1 at x = 1, over T = 2; m's least 0.
        {problem("nonconvex", "u", "x^2 - 2*x", "(x - 1)^2", X, U, 2.0, interval(0.0), X), -2.0},
        // A transcendental l: min cos x = -1 at pi, m = x at its end 1.
        {problem("cosine", "u", "cos(x) + u^2", "x", interval(0.0, 4.0), U, 1.0, interval(0.0), interval(1.0, 2.0)),
         0.0},
        // A free final time and l > 0: the earliest end counts, 0.5 * 1.
        {free_end(problem("minimum_time", "u", "1", "0", X, U, 3.0, interval(1.0), interval(0.0)), 0.5), 0.5},
        // l < 0 (min -2): the latest end, 3 * -2; m reads the final time,
        // least at the earliest, 0.5.
        {free_end(problem("late", "u", "u - 1", "t", X, U, 3.0, interval(1.0), interval(0.0)), 0.5), -5.5},
        // Data that read t over [0, T]: min of t u = -T at t = T, u = -1.
        {problem("time", "u", "t*u", "0", X, U, 2.0, interval(0.0), X), -4.0},
    };
    for (const least_cost_case& c : cases) {
        const double bound = least_cost_bound(c.P);
        EXPECT_LE(bound, c.exact) << c.P.name;
        EXPECT_GE(bound, c.exact - 1e-9 * std::max(1.0, std::fabs(c.exact))) << c.P.name;
    }
}

TEST(LeastCostBound, ClaimsNothingWhereTheDataAreUnbounded)
{
    const interval X(-0.5, 1.5), U(-1.0, 1.0);
    EXPECT_EQ(least_cost_bound(problem("pole", "u", "u^2 + 1/x", "0", X, U, 1.0, interval(1.0), X)), -HUGE_VAL);
    EXPECT_EQ(least_cost_bound(problem("pole", "u", "u^2", "1/x", X, U, 1.0, interval(1.0), X)), -HUGE_VAL);
}
