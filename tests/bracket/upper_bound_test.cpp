#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/problem/turnpike_problem.h"
#include "control_problems.h"

using namespace occlp;

namespace {

// The example's optimal control, switching at ln 2 and 2 - ln 2 on the grid
// of 2^-20: its proved cost is an upper bound of 9 - 8 ln 2 within what
// the rounding of the switching times costs.
TEST(UpperBound, TheOptimalControlOfTheExampleIsProvedNearItsCost)
{
    const control_problem P = turnpike_control_problem();
    const piecewise_control optimal{
        {0.0, switching_time(std::log(2.0)), switching_time(2.0 - std::log(2.0)), 2.0}, {0.0, 2.0, 0.0}};
    const upper_bound_result r = prove_control_cost(P, 0.0, optimal);
    ASSERT_TRUE(r.proved) << r.why_not;
    EXPECT_GE(r.value, turnpike_optimal_cost());
    EXPECT_LT(r.value - turnpike_optimal_cost(), 1e-8);
    // Every step's enclosure of the state holds the exact trajectory of this
    // control (in MPFR): e^t - 1 up to a, then 1 + (x_a - 1) e^-(t - a) up
    // to b, then (x_b + 1) e^(t - b) - 1; over each step too.
    mpfr::mpreal::set_default_prec(200);
    const mpfr::mpreal a = optimal.times[1], b = optimal.times[2];
    const mpfr::mpreal x_a = mpfr::expm1(a), x_b = 1 + (x_a - 1) * mpfr::exp(a - b);
    auto x = [&](const mpfr::mpreal& t) {
        return t <= a ? mpfr::expm1(t) : t <= b ? 1 + (x_a - 1) * mpfr::exp(a - t) : (x_b + 1) * mpfr::exp(t - b) - 1;
    };
    for (std::size_t k = 0; k < r.at_steps.size(); ++k) {
        const state_enclosure& end = r.at_steps[k];
        const state_enclosure& over = r.over_steps[k];
        EXPECT_LE(end.x.inf(), x(end.t1)) << "t = " << end.t1;
        EXPECT_GE(end.x.sup(), x(end.t1)) << "t = " << end.t1;
        EXPECT_LT(end.x.width(), 1e-9) << "t = " << end.t1;
        for (const double t : {over.t0, 0.5 * (over.t0 + over.t1), over.t1}) {
            EXPECT_LE(over.x.inf(), x(t)) << "over the step at t = " << t;
            EXPECT_GE(over.x.sup(), x(t)) << "over the step at t = " << t;
        }
    }
    EXPECT_EQ(r.over_steps.size(), r.at_steps.size());
}

// What cannot be proved is said: a state that leaves its bounds, an end
// outside the terminal box, a start outside the initial box.
TEST(UpperBound, RefusesWhatItCannotProve)
{
    control_problem P = turnpike_control_problem();
    const piecewise_control rest{{0.0, 2.0}, {0.0}}; // x = e^t - 1 reaches 6.39
    P.states[0].bounds = interval(0.0, 3.0);
    P.states[0].terminal = P.states[0].bounds;
    upper_bound_result r = prove_control_cost(P, 0.0, rest);
    EXPECT_FALSE(r.proved);
    EXPECT_NE(r.why_not.find("may leave its bounds"), std::string::npos) << r.why_not;

    P = turnpike_control_problem();
    P.states[0].terminal = interval(0.0, 3.0);
    r = prove_control_cost(P, 0.0, rest);
    EXPECT_FALSE(r.proved);
    EXPECT_NE(r.why_not.find("terminal box"), std::string::npos) << r.why_not;
    EXPECT_FALSE(prove_control_cost(turnpike_control_problem(), 1.0, rest).proved);

    // A control that does not cover [0, T] piece by piece, or whose
    // durations are not exact.
    const control_problem example = turnpike_control_problem();
    for (const piecewise_control& bad : {piecewise_control{{0.0, 2.0}, {}}, piecewise_control{{0.0, 1.5}, {0.0}},
                                         piecewise_control{{0.0, 1.0, 0.5, 2.0}, {0.0, 1.0, 0.0}}})
        EXPECT_FALSE(prove_control_cost(example, 0.0, bad).proved);
    control_problem long_horizon = example;
    long_horizon.horizon = std::ldexp(1.0, 40);
    r = prove_control_cost(long_horizon, 0.0, {{0.0, std::ldexp(1.0, -20), long_horizon.horizon}, {0.0, 0.0}});
    EXPECT_NE(r.why_not.find("not increasing and exact"), std::string::npos) << r.why_not;

    const control_problem fixed_end = steering("u^2", "0", interval(1.0), interval(0.0), 1.0, 1.0);
    EXPECT_FALSE(certified_upper_bound(fixed_end, adaptive_result()).proved);
}

// From the relaxation to a bracket that holds the closed form: the example,
// a terminal cost, a start box. The control is read from the measure and
// refined by simulation; the bracket is narrow.
TEST(UpperBound, BracketsHoldTheClosedForms)
{
    const control_problem problems[] = {
        turnpike_control_problem(),
        steering("u^2", "x^2", interval(1.0), interval(-0.5, 1.5), 1.0, 0.5),
        steering("u^2", "x^2", interval(0.5, 1.0), interval(-0.5, 1.5), 2.0, 0.25 / 3.0),
    };
    for (const control_problem& P : problems) {
        adaptive_options options;
        options.tolerance = 1e-4;
        const adaptive_result lower = solve_adaptive(P, options, nullptr);
        const upper_bound_result upper = certified_upper_bound(P, lower);
        ASSERT_TRUE(upper.proved) << upper.why_not;
        const double optimum = *P.known_optimal_cost;
        EXPECT_LE(lower.proved_bound, optimum);
        EXPECT_GE(upper.value, optimum);
        EXPECT_LT(upper.value - optimum, 1e-7 * (1.0 + optimum)) << "the control found is not near the optimum";
        EXPECT_LT((upper.value - lower.proved_bound) / upper.value, 1e-3);
    }
}

// Switching times are multiples of 2^-20, and their decimals are exact.
TEST(UpperBound, SwitchingTimesAndTheirDecimalsAreExact)
{
    mpfr::mpreal::set_default_prec(200);
    for (const double t : {std::log(2.0), 0.1, 1.9999999, 1e-7, 2.0}) {
        const double s = switching_time(t);
        EXPECT_EQ(s * (1 << 20), std::nearbyint(s * (1 << 20)));
        EXPECT_LE(std::fabs(s - t), 0.5 / (1 << 20));
        EXPECT_EQ(mpfr::mpreal(exact_decimal(s)), mpfr::mpreal(s)) << exact_decimal(s);
    }
    EXPECT_EQ(exact_decimal(0.5), "0.5");
    EXPECT_EQ(exact_decimal(2.0), "2");
    EXPECT_EQ(exact_decimal(switching_time(std::log(2.0))), "0.69314670562744140625");
}

} // namespace
