#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "exact_flows.h"
#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

// Every box of the grid, at every order, and the end box of the free
// integrator hold the exact state of every sampled solution at their time.
TEST(LohnerIntegration, EnclosesExactSolutions)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(11);
    for (const exact_case& c : exact_cases()) {
        vector_field F = field(c.field);
        const std::vector<point> starts = sampled_starts(c.start, rng);
        for (int order : {1, 4, 12}) {
            const curve path = F.lohner_integrate(c.start, c.T, c.N, order);
            ASSERT_EQ(path.boxes.size(), static_cast<std::size_t>(c.N) + 1);
            EXPECT_EQ(path.boxes.back().at_or_zero("t"), interval(c.T));
            // The free steps stand for the tolerance e^(-2 (order - 1)): none at order 1.
            const domain end = order > 1 ? F.lohner_integrate(c.start, c.T, order) : path.boxes.back();
            for (const point& p : starts) {
                ASSERT_TRUE(path_holds_flow(c, p, path)) << ", order " << order;
                ASSERT_TRUE(holds_flow(c, p, end, mpreal(c.T))) << ", order " << order << ", free steps";
            }
        }
    }
}

// What high order and moving frames buy: x' = x from the point 1 to t = 1,
// and the rotation of a square of side 1e-3 for 50 time units.
TEST(LohnerIntegration, StaysTight)
{
    mpreal::set_default_prec(200);
    vector_field exponential = field({{"x", "x"}});
    const interval e =
        exponential.lohner_integrate(box({{"x", interval(1.0)}}), 1.0, 10, 20).boxes.back().at_or_zero("x");
    EXPECT_TRUE(contains(e, mpfr::exp(mpreal(1))));
    EXPECT_LT(e.width(), 1e-13);
    const interval free = exponential.lohner_integrate(box({{"x", interval(1.0)}}), 1.0, 20).at_or_zero("x");
    EXPECT_TRUE(contains(free, mpfr::exp(mpreal(1))));
    EXPECT_LT(free.width(), 1e-13);
    const interval back = exponential.lohner_integrate(box({{"x", interval(1.0)}}), -1.0, 20).at_or_zero("x");
    EXPECT_TRUE(contains(back, mpfr::exp(mpreal(-1))));
    EXPECT_LT(back.width(), 1e-14);

    vector_field rotation = field({{"x", "y"}, {"y", "-x"}});
    const domain square = box({{"x", interval(1.0, 1.001)}, {"y", interval(0.0, 0.001)}});
    const curve turns = rotation.lohner_integrate(square, 50.0, 500, 10);
    for (const domain& b : turns.boxes)
        for (int corner = 0; corner < 4; ++corner) {
            const domain p = square.corner(corner);
            const mpreal t = b.at_or_zero("t").inf(), x = p.at_or_zero("x").inf(), y = p.at_or_zero("y").inf();
            ASSERT_TRUE(contains(b.at_or_zero("x"), x * mpfr::cos(t) + y * mpfr::sin(t)) &&
                        contains(b.at_or_zero("y"), -x * mpfr::sin(t) + y * mpfr::cos(t)))
                << "t = " << t.toString(6) << ":" << b.describe();
        }
    EXPECT_LT(turns.boxes.back().width(), 1.5e-3) << turns.boxes.back().describe();
}

// A coarse grid is crossed by as many steps as the series ask for: Lotka and
// Volterra's cycle from (2, 1), whose first integral x - ln x + y - ln y
// every box must hold, is as tight on 40 grid intervals as with free steps.
TEST(LohnerIntegration, TheGridControlsItsErrorAsFreeStepsDo)
{
    mpreal::set_default_prec(200);
    vector_field cycle = field({{"x", "x-x*y"}, {"y", "x*y-y"}});
    const domain start = box({{"x", interval(2.0)}, {"y", interval(1.0)}});
    const curve grid = cycle.lohner_integrate(start, 20.0, 40, 12);
    const domain free = cycle.lohner_integrate(start, 20.0, 12);
    EXPECT_LT(grid.boxes.back().width(), 1e-6) << grid.boxes.back().describe();
    EXPECT_LT(grid.boxes.back().width(), 10 * free.width() + 1e-12);
    const mpreal invariant = 2 - mpfr::log(mpreal(2)) + 1;
    for (const domain& b : grid.boxes) {
        const interval x = b.at_or_zero("x"), y = b.at_or_zero("y");
        EXPECT_TRUE(contains(x - log(x) + y - log(y), invariant)) << b.describe();
    }
}

// Variables that are not states are constants of every step and stay in the
// boxes; a field that reads the time integrates it as a state.
TEST(LohnerIntegration, ParametersAndTime)
{
    mpreal::set_default_prec(200);
    vector_field growth = field({{"x", "a*x"}});
    const domain start = box({{"a", interval(1.0, 1.1)}, {"t", interval(7.0)}, {"x", interval(1.0)}});
    const curve path = growth.lohner_integrate(start, 1.0, 4, 10);
    for (const domain& b : path.boxes) {
        EXPECT_EQ(b.at_or_zero("a"), interval(1.0, 1.1));
        const mpreal t = b.at_or_zero("t").inf();
        EXPECT_TRUE(contains(b.at_or_zero("x"), mpfr::exp(t)) &&
                    contains(b.at_or_zero("x"), mpfr::exp(mpreal(1.1) * t)));
    }
    EXPECT_EQ(path.boxes[2].at_or_zero("t"), interval(0.5));

    vector_field forced = field({{"x", "cos(t)"}});
    const curve wave = forced.lohner_integrate(box({{"x", interval(0.0)}}), 6.0, 12, 12);
    for (const domain& b : wave.boxes) {
        const interval x = b.at_or_zero("x");
        EXPECT_TRUE(contains(x, mpfr::sin(mpreal(b.at_or_zero("t").inf())))) << x;
        EXPECT_LT(x.width(), 1e-11);
    }
    EXPECT_EQ(wave.boxes[3].at_or_zero("t"), interval(1.5));
    // The time in an exponent is a time too: reading it as 0 gave x = 2 + t.
    // x(1) = 3.86333926340 (RK4, steps of 1e-4).
    vector_field time_power = field({{"x", "x^t"}});
    const interval x1 =
        time_power.lohner_integrate(box({{"x", interval(2.0)}}), 1.0, 5, 10).boxes.back().at_or_zero("x");
    EXPECT_TRUE(x1.contains(3.86333926340) && x1.inf() > 3.0) << x1;
    EXPECT_TRUE(
        contains(forced.lohner_integrate(box({{"x", interval(0.0)}}), 2.0, 12).at_or_zero("x"), mpfr::sin(mpreal(2))));
}

// A field with a kink is integrated across it: the steps whose box crosses
// the kink are of order 1. x' = -1 from x0 in [1/2, 1/2 + 1e-4]: y' = |x|
// gives y(1) = ((x0)^2 + (1 - x0)^2) / 2, z' = max(x, 0) gives x0^2 / 2 and
// w' = min(t - 1/3, 0) gives -1/18. The spread of y(1) over the start is 1e-8.
TEST(LohnerIntegration, CrossesTheKinksOfAbsMinAndMax)
{
    mpreal::set_default_prec(200);
    vector_field kinks =
        field({{"x", "-1"}, {"y", "abs(x)"}, {"z", "max(x, 0)"}, {"w", "min(t - 1/3, 0)"}});
    const domain start =
        box({{"x", interval(0.5, 0.5001)}, {"y", interval(0.0)}, {"z", interval(0.0)}, {"w", interval(0.0)}});
    interval_matrix jacobian;
    for (const domain& end : {kinks.lohner_integrate(start, 1.0, 12), kinks.lohner_integrate(start, 1.0, 12, jacobian)})
        for (const mpreal& x0 : {mpreal(0.5), mpreal(0.5001), mpreal(0.50004)}) {
            EXPECT_TRUE(contains(end.at_or_zero("y"), (x0 * x0 + (1 - x0) * (1 - x0)) / 2)) << end.describe();
            EXPECT_TRUE(contains(end.at_or_zero("z"), x0 * x0 / 2)) << end.describe();
            EXPECT_TRUE(contains(end.at_or_zero("w"), mpreal(-1) / 18)) << end.describe();
            EXPECT_LT(end.at_or_zero("y").width(), 1e-6) << end.describe();
        }
    // d y(1) / d x0 = 2 x0 - 1, in [0, 2e-4]: the Jacobian holds it.
    ASSERT_EQ(jacobian.size(), 4u);
    EXPECT_TRUE(jacobian[0][0].contains(1.0));
}

// The loops end: a solution that blows up, a field undefined on the box;
// and arguments that make no integration.
TEST(LohnerIntegration, Guards)
{
    vector_field blow_up = field({{"x", "x^2"}});
    for (int N : {1, 10}) {
        try {
            blow_up.lohner_integrate(box({{"x", interval(1.0)}}), 2.0, N, 10);
            FAIL() << "1/(1-t) has no value at t = 2";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("at time "), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(blow_up.lohner_integrate(box({{"x", interval(1.0)}}), 2.0, 10), std::runtime_error);
    vector_field undefined = field({{"x", "sqrt(x)"}});
    EXPECT_THROW(undefined.lohner_integrate(box({{"x", interval(-2.0, -1.0)}}), 1.0, 5), std::runtime_error);

    vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    EXPECT_THROW(one.lohner_integrate(origin, 1.0, 0), std::invalid_argument);
    EXPECT_THROW(one.lohner_integrate(origin, std::nan(""), 5), std::invalid_argument);
    EXPECT_THROW(one.lohner_integrate(origin, std::numeric_limits<double>::infinity(), 5), std::invalid_argument);
    EXPECT_THROW(one.lohner_integrate(origin, 1.0, -1, 5), std::invalid_argument);
    EXPECT_EQ(one.lohner_integrate(origin, 1.0, 0, 5).boxes.size(), 1u);
    EXPECT_EQ(one.lohner_integrate(origin, 0.0, 5), origin);
    // A parameter that the field reads under the name of a sensitivity.
    vector_field confusable = field({{"x", "axx*x"}});
    EXPECT_THROW(confusable.lohner_integrate(box({{"axx", interval(1.0)}, {"x", interval(1.0)}}), 1.0, 5),
                 std::invalid_argument);
}

} // namespace
