#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "exact_flows.h"
#include "test_support.h"
#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

TEST(Validation, AcceptsTheEulerHullOfAConstantField)
{
    vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    ASSERT_TRUE(one.validation(origin, 0.5));
    EXPECT_EQ(one.a_priori, box({{"x", interval(0.0, 0.5)}}));
    // Backward: the box reaches back to -0.5.
    ASSERT_TRUE(one.validation(origin, -0.5));
    EXPECT_EQ(one.a_priori, box({{"x", interval(-0.5, 0.0)}}));
}

TEST(Validation, FailsAndKeepsTheLastEnclosure)
{
    vector_field blow_up = field({{"x", "x^2"}});
    const domain one = box({{"x", interval(1.0)}});
    ASSERT_TRUE(blow_up.validation(one, 0.1));
    const domain kept = blow_up.a_priori;
    EXPECT_FALSE(blow_up.validation(one, 10.0)); // the solution 1/(1-t) leaves every box before t = 1
    EXPECT_EQ(blow_up.a_priori, kept);
    // Where the field is undefined no solution is known: sqrt of negative values.
    vector_field root = field({{"x", "sqrt(x)"}});
    EXPECT_FALSE(root.validation(box({{"x", interval(-2.0, -1.0)}}), 0.1));
    EXPECT_FALSE(root.validation(box({{"x", interval(1.0)}}), std::numeric_limits<double>::quiet_NaN()));
}

TEST(ValidatedSteps, TheSpecifiedCases)
{
    vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    const interval x = one.integrate(origin, 1.0).at_or_zero("x");
    EXPECT_TRUE(x.contains(1.0) && x.width() < 1e-15) << x;
    EXPECT_EQ(one.integrate(origin, 0.0), origin);

    const domain start = box({{"a", interval(2.0)}, {"x", interval(0.0)}});
    std::string listing;
    curve path;
    listing = captured_stdout([&] { path = one.integrate(start, 1.0, 4); });
    ASSERT_EQ(path.boxes.size(), 5u);
    EXPECT_EQ(path.boxes[0], box({{"a", interval(2.0)}, {"t", interval(0.0)}, {"x", interval(0.0)}}));
    EXPECT_EQ(path.boxes[4].at_or_zero("t"), interval(1.0));
    EXPECT_EQ(path.boxes[4].variables(), (std::vector<std::string>{"a", "t", "x"})); // the parameter is kept
    EXPECT_EQ(path.boxes[4].at_or_zero("a"), interval(2.0));
    EXPECT_EQ(listing.substr(0, 28), "a[2, 2]\nt[0.25, 0.25]\nx[0.25");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 12);

    listing = captured_stdout([&] { path = one.integrate(origin, 1.0, 0); });
    EXPECT_EQ(path.boxes.size(), 1u);
    EXPECT_EQ(listing, "");

    const taylor none = one.Taylor(start, 0);
    EXPECT_EQ(none.coefficient("x", 0), interval(0.0));
    EXPECT_EQ(none.find("x")->second.size(), 1u);
}

TEST(ValidatedSteps, TaylorSeriesOfTheSolutions)
{
    const vector_field exponential = field({{"x", "x"}});
    const taylor T = exponential.Taylor(box({{"x", interval(1.0, 2.0)}, {"p", interval(3.0)}}), 6);
    double factorial = 1.0;
    for (int k = 0; k <= 6; ++k) {
        factorial *= k ? k : 1;
        EXPECT_TRUE(T.coefficient("x", k).contains(1.0 / factorial) && T.coefficient("x", k).contains(2.0 / factorial));
    }
    EXPECT_EQ(T.find("p")->second.size(), 1u); // not a state: order 0 only
    // A state the box lacks starts at 0: x' = 1 + y, y' = 1 from y = 0.
    const taylor U = field({{"x", "1+y"}, {"y", "1"}}).Taylor(box({{"x", interval(0.0)}}), 3);
    EXPECT_EQ(U.find("x")->second, (taylor::coefficients{interval(0.0), interval(1.0), interval(0.5), interval(0.0)}));
    EXPECT_EQ(U.find("y")->second, (taylor::coefficients{interval(0.0), interval(1.0), interval(0.0), interval(0.0)}));
}

// The step is a constant of the Euler map's tree, exactly: x' = 1 is stepped
// exactly by Euler, so the box at 1/3 holds 1/3 itself, and each box of a
// fixed grid holds the time it records.
TEST(ValidatedSteps, StepsAreTakenExactly)
{
    vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    EXPECT_TRUE(one.solve_taylor(origin, 1.0 / 3.0, origin).at_or_zero("x").contains(1.0 / 3.0));
    EXPECT_TRUE(one.integrate(origin, 1.0 / 3.0).at_or_zero("x").contains(1.0 / 3.0));
    curve thirds;
    captured_stdout([&] { thirds = one.integrate(origin, 1.0, 3); });
    for (const domain& b : thirds.boxes)
        EXPECT_TRUE(b.at_or_zero("x").contains(b.at_or_zero("t").inf())) << b.at_or_zero("t");
}

// The grid's times are k T / N, the last exactly T, and each box is at the
// very time it records: x' = 1 from 0 holds t itself, on every grid.
TEST(ValidatedSteps, EveryGridBoxIsAtItsTime)
{
    vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    // 1e300 k would overflow before the division by N.
    for (const double T : {1.0, 0.3, 7.1, 1e-3, -2.5, 1e300})
        for (const int N : {3, 7, 10, 100}) {
            curve path;
            captured_stdout([&] { path = one.integrate(origin, T, N); });
            const curve high = std::fabs(T) < 1e10 ? one.lohner_integrate(origin, T, N, 4) : path;
            EXPECT_EQ(path.boxes.back().at_or_zero("t"), interval(T));
            for (const curve& c : {path, high})
                for (const domain& b : c.boxes)
                    ASSERT_TRUE(b.at_or_zero("x").contains(b.at_or_zero("t").inf()))
                        << "T = " << T << ", N = " << N << ":" << b.describe();
        }
}

// The time runs from 0 in every integrator, whatever the box says; "t" is
// the time, so a state of that name must have t' = 1.
TEST(ValidatedSteps, TheTimeRunsFromZero)
{
    vector_field ramp = field({{"x", "t"}});
    const domain late = box({{"t", interval(1.0)}, {"x", interval(0.0)}});
    // x(1) = 1/2.
    EXPECT_TRUE(ramp.integrate(late, 1.0).at_or_zero("x").contains(0.5));
    EXPECT_EQ(ramp.integrate(late, 1.0).at_or_zero("t"), interval(1.0));
    curve path;
    captured_stdout([&] { path = ramp.integrate(late, 1.0, 4); });
    EXPECT_TRUE(path.boxes.back().at_or_zero("x").contains(0.5));
    EXPECT_TRUE(ramp.lohner_integrate(late, 1.0, 8).at_or_zero("x").contains(0.5));

    vector_field clocked = field({{"t", "1"}, {"x", "t"}});
    EXPECT_TRUE(clocked.integrate(late, 1.0).at_or_zero("x").contains(0.5));
    vector_field fast = field({{"t", "2"}, {"x", "t"}});
    EXPECT_THROW(fast.integrate(late, 1.0), std::invalid_argument);
    EXPECT_THROW(fast.lohner_integrate(late, 1.0, 8), std::invalid_argument);
}

// x' = y, y' = 1 from the origin: x(h) = h^2/2 exactly, with f2 = 1 for x.
// The remainder factor h^2/2 must be enclosed, not rounded to nearest: for a
// step whose square rounds down, a rounded factor misses the solution.
TEST(ValidatedSteps, TheRemainderFactorIsEnclosed)
{
    mpreal::set_default_prec(200);
    vector_field F = field({{"x", "y"}, {"y", "1"}});
    const domain origin = box({{"x", interval(0.0)}, {"y", interval(0.0)}});
    int rounded_down = 0;
    for (int k = 1; k <= 99; ++k) {
        const double h = k / 100.0;
        if (std::fma(h, h, -(h * h)) <= 0.0) continue; // h * h is not below h^2
        ++rounded_down;
        ASSERT_TRUE(F.validation(origin, h));
        const interval x = F.solve_taylor(origin, h, F.a_priori).at_or_zero("x");
        EXPECT_TRUE(contains(x, mpreal(h) * mpreal(h) / 2)) << h;
    }
    EXPECT_GT(rounded_down, 10);
}

TEST(ValidatedSteps, EncloseExactSolutions)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(9);
    for (const exact_case& c : exact_cases()) {
        vector_field F = field(c.field);
        const std::vector<point> starts = sampled_starts(c.start, rng);
        curve path;
        captured_stdout([&] { path = F.integrate(c.start, c.T, c.N); });
        const domain end = F.integrate(c.start, c.T);
        for (const point& p : starts) {
            EXPECT_TRUE(path_holds_flow(c, p, path));
            EXPECT_TRUE(holds_flow(c, p, end, mpreal(c.T))) << ", adaptive";
        }
    }
}

TEST(ValidatedSteps, BackwardIntegration)
{
    vector_field exponential = field({{"x", "x"}});
    const interval x = exponential.integrate(box({{"x", interval(1.0)}}), -1.0).at_or_zero("x");
    EXPECT_TRUE(contains(x, mpfr::exp(mpreal(-1)))) << x;
    EXPECT_LT(x.width(), 0.1);
}

// The adaptive loop ends: with a field that vanishes on the box (its trial
// step would be 0), and with a solution that blows up (the step stops
// advancing the time).
TEST(ValidatedSteps, GuardsOfTheAdaptiveLoop)
{
    vector_field resting = field({{"x", "x*y"}, {"y", "0"}});
    const domain rest = box({{"x", interval(0.0)}, {"y", interval(1.0, 2.0)}});
    EXPECT_EQ(resting.integrate(rest, 5.0), rest);

    vector_field blow_up = field({{"x", "x^2"}});
    try {
        blow_up.integrate(box({{"x", interval(1.0)}}), 2.0);
        FAIL() << "1/(1-t) has no value at t = 2";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("at time"), std::string::npos) << error.what();
    }
    vector_field undefined = field({{"x", "sqrt(x)"}});
    EXPECT_THROW(undefined.integrate(box({{"x", interval(-2.0, -1.0)}}), 1.0), std::runtime_error);
    for (const double T : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_THROW(undefined.integrate(box({{"x", interval(1.0)}}), T), std::invalid_argument) << T;
        EXPECT_THROW(undefined.integrate(box({{"x", interval(1.0)}}), T, 4), std::invalid_argument) << T;
    }
}

} // namespace
