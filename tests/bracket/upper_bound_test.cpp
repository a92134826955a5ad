#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "constrained_problems.h"
#include "control_problems.h"
#include "mpfr_simulation.h"
#include "shooting_offsets.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/problem/turnpike_problem.h"

using namespace occlp;

namespace {

time_control constant_pieces(const std::vector<double>& times, const std::vector<double>& values)
{
    time_control c;
    c.times = times;
    for (const double v : values) {
        c.at_start.push_back({v});
        c.at_end.push_back({v});
    }
    return c;
}

// The example's optimal control, switching at ln 2 and 2 - ln 2 on the grid
// of 2^-20: its proved cost is an upper bound of 9 - 8 ln 2 within what
// the rounding of the switching times costs.
TEST(UpperBound, TheOptimalControlOfTheExampleIsProvedNearItsCost)
{
    const control_problem P = turnpike_control_problem();
    const time_control optimal = constant_pieces(
        {0.0, switching_time(std::log(2.0)), switching_time(2.0 - std::log(2.0)), 2.0}, {0.0, 2.0, 0.0});
    const proved_cost r = prove_control_cost(P, {0.0}, optimal);
    ASSERT_TRUE(r.proved) << r.why_not;
    EXPECT_GE(r.value, turnpike_optimal_cost());
    EXPECT_LT(r.value - turnpike_optimal_cost(), 1e-8);
    // Every step's enclosure of the state holds the exact trajectory of this
    // control (in MPFR): e^t - 1 up to a, then 1 + (x_a - 1) e^-(t - a) up
    // to b, then (x_b + 1) e^(t - b) - 1.
    mpfr::mpreal::set_default_prec(200);
    const mpfr::mpreal a = optimal.times[1], b = optimal.times[2];
    const mpfr::mpreal x_a = mpfr::expm1(a), x_b = 1 + (x_a - 1) * mpfr::exp(a - b);
    auto x = [&](const mpfr::mpreal& t) {
        return t <= a ? mpfr::expm1(t) : t <= b ? 1 + (x_a - 1) * mpfr::exp(a - t) : (x_b + 1) * mpfr::exp(t - b) - 1;
    };
    ASSERT_FALSE(r.over_steps.empty());
    for (const trajectory_box& over : r.over_steps)
        for (const double t : {over.t0, 0.5 * (over.t0 + over.t1), over.t1}) {
            EXPECT_LE(over.states[0].inf(), x(t)) << "over the step at t = " << t;
            EXPECT_GE(over.states[0].sup(), x(t)) << "over the step at t = " << t;
        }
    EXPECT_EQ(r.over_steps.back().t1, 2.0);
}

// What cannot be proved is said: a state that leaves its bounds, an end
// outside the terminal box, a control outside its bounds or not a number,
// a start outside the initial box, a fixed end that no offset of the control can steer
// (the control on its bounds throughout), pieces that are not exact.
TEST(UpperBound, RefusesWhatItCannotProve)
{
    const control_problem example = turnpike_control_problem();
    const time_control rest = constant_pieces({0.0, 2.0}, {0.0}); // x = e^t - 1 reaches 6.39
    struct refusal {
        control_problem P;
        std::vector<double> start;
        time_control control;
        const char* reason;
    };
    control_problem narrow = example, boxed = example;
    narrow.states[0].bounds = interval(0.0, 3.0);
    narrow.states[0].terminal = narrow.states[0].bounds;
    boxed.states[0].terminal = interval(0.0, 3.0);
    const control_problem fixed = steering("u^2", "0", interval(1.0), interval(0.0), 1.0);
    control_problem long_horizon = example;
    long_horizon.horizon = std::ldexp(1.0, 40);
    const refusal cases[] = {
        {narrow, {0.0}, rest, "may leave its bounds"},
        {boxed, {0.0}, rest, "terminal box"},
        {example, {0.0}, constant_pieces({0.0, 2.0}, {3.5}), "control leaves its bounds"},
        {example, {1.0}, rest, "initial box"},
        {fixed, {1.0}, constant_pieces({0.0, 1.0}, {-2.0}), "no stretch of time"},
        {example, {0.0}, constant_pieces({0.0, 2.0}, {std::nan("")}), "not a finite number"},
        {example, {0.0}, constant_pieces({0.0, 1.5}, {0.0}), "cover [0, T]"},
        {example, {0.0}, constant_pieces({0.0, 1.0, 0.5, 2.0}, {0.0, 1.0, 0.0}), "not increasing and exact"},
        {long_horizon,
         {0.0},
         constant_pieces({0.0, std::ldexp(1.0, -20), long_horizon.horizon}, {0.0, 0.0}),
         "not increasing and exact"},
    };
    for (const refusal& c : cases) {
        const proved_cost r = prove_control_cost(c.P, c.start, c.control);
        EXPECT_FALSE(r.proved) << c.reason;
        EXPECT_NE(r.why_not.find(c.reason), std::string::npos) << r.why_not;
    }
}

control_problem double_integrator()
{
    control_problem P = problem("double_integrator", "y", "u^2", "0", interval(-0.5, 1.5), interval(-20.0, 20.0), 1.0,
                                interval(0.0), interval(1.0), 12.0);
    state_variable y = P.states[0];
    y.name = "y";
    y.dynamics = expression("u");
    y.bounds = interval(-0.5, 2.0);
    y.initial = y.terminal = interval(0.0);
    P.states.push_back(y);
    return P;
}

// From (1, 0) to rest in the least time, |u| <= 1: u = -1, then +1 from
// t = 1; the time 2.
control_problem minimum_time()
{
    control_problem P = double_integrator();
    P.running_cost = expression("1");
    P.control_bounds = interval(-1.0, 1.0);
    P.states[0].initial = interval(1.0);
    P.states[0].terminal = interval(0.0);
    P.states[1].bounds = interval(-1.5, 1.5);
    P.horizon = 4.0;
    P.earliest_end = 0.0;
    P.known_optimal_cost = 2.0;
    return P;
}

// Two masses on springs, the first pushed: x1' = v1, v1' = -2 x1 + x2 + u,
// x2' = v2, v2' = x1 - 2 x2, the least integral of x1^2 + v1^2 + x2^2 +
// v2^2 + u^2 on [0, 1] from x1 = 1, free end: P(0)_11 of its Riccati
// equation, 1.44635354150500 (integrated in 40 digits). Four states whose
// couplings of mixed signs once stalled the validated steps at t = 6.5e-55.
control_problem spring_chain()
{
    control_problem P = problem("spring_chain", "v1", "x1^2+v1^2+x2^2+v2^2+u^2", "0", interval(-0.5, 1.5),
                                interval(-1.0, 1.0), 1.0, interval(1.0), interval(-0.5, 1.5), 1.44635354150500);
    P.states[0].name = "x1";
    const auto state = [](const char* name, const char* f, interval X) {
        state_variable x;
        x.name = name;
        x.dynamics = expression(f);
        x.bounds = x.terminal = X;
        x.initial = interval(0.0);
        return x;
    };
    P.states.push_back(state("v1", "-2*x1+x2+u", interval(-1.5, 0.5)));
    P.states.push_back(state("x2", "v2", interval(-0.5, 1.0)));
    P.states.push_back(state("v2", "x1-2*x2", interval(-0.5, 1.0)));
    return P;
}

// The search and the proof against closed forms: an LQ problem whose
// optimal control varies in time (u = -tanh(1 - t) x, cost tanh 1), a fixed
// end (u = -1, cost 1), a start box and a terminal cost, two states with
// fixed ends (u = 6 - 12 t, cost 12), a bang-bang control (u = -1 until x
// reaches 0 at t = 1, cost 1/3), a free final time, the minimum time (its
// switching time and final time found by stretches of time), four states
// (the spring chain), the least fuel |u| to bring x' = v, v' = u from
// (1, 0) to rest in time 3 (bang-off-bang, 3 - sqrt 5: its cost has a kink
// that the control crosses). Each bound lies at or
// above the optimum and near it; the control proved, simulated in MPFR
// (with the middle of the shooting offsets for a fixed end), keeps its
// constraints and costs no more than the bound.
TEST(UpperBound, BoundsHoldTheClosedFormsAndTheirControlsAgainstMpfr)
{
    mpfr::mpreal::set_default_prec(128);
    control_problem free_time = steering("1+u^2", "0", interval(1.0), interval(0.0), 2.0, 2.0);
    free_time.earliest_end = 0.5; // T = 1, u = -1: the cost 2 T balances 1 / T
    struct closed_form {
        control_problem P;
        double within; // of the optimum, relative
    };
    const closed_form cases[] = {
        {steering("x^2+u^2", "0", interval(1.0), interval(-0.5, 1.5), 1.0, std::tanh(1.0)), 1e-8},
        {steering("u^2", "0", interval(1.0), interval(0.0), 1.0, 1.0), 1e-9},
        {steering("u^2", "x^2", interval(0.5, 1.0), interval(-0.5, 1.5), 2.0, 0.25 / 3.0), 1e-9},
        {double_integrator(), 1e-9},
        {problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 / 3.0),
         1e-5},
        {free_time, 1e-7},
        {minimum_time(), 1e-7},
        {spring_chain(), 1e-8},
        {position_and_rate("least_fuel", "v", "abs(u)", "0", interval(-0.5, 1.5), interval(-1.0, 1.0),
                           interval(-1.0, 1.0), 3.0, interval(1.0), interval(0.0), interval(0.0), interval(0.0),
                           3.0 - std::sqrt(5.0)),
         1e-6},
    };
    for (const closed_form& c : cases) {
        SCOPED_TRACE(c.P.running_cost.chaine + ", T = " + std::to_string(c.P.horizon));
        const upper_bound_result upper = certified_upper_bound(c.P);
        ASSERT_TRUE(upper.proved) << upper.why_not;
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_GE(upper.value, optimum);
        EXPECT_LT(upper.value - optimum, c.within * (1.0 + optimum));
        const control_offsets& shot = upper.proof.shooting;
        auto offset = [&](std::size_t k, std::size_t j) { return value_offset_at_middle(shot, k, j); };
        // Stretched pieces are found at the middle of their box.
        const auto cost = mpfr_cost(c.P, upper.found.start, upper.found.control, 1e-8, offset);
        ASSERT_TRUE(cost.has_value()) << "the control proved leaves its constraints";
        EXPECT_LE(*cost, upper.value + 1e-9);
    }
}

// x' = v, v' = u under the running cost l, from (x0, v0) to (x1, v1) on
// [0, 1], x in X, v in V, u in U.
control_problem position_and_speed(const char* l, interval X, interval V, interval U, interval x0, interval v0,
                                   interval x1, interval v1, double known)
{
    return position_and_rate("position_and_speed", "v", l, "0", X, V, U, 1.0, x0, v0, x1, v1, known);
}

// Optima that run along a state bound, against their closed forms:
// Bryson and Denham's problem (x <= 1/10: x meets the bound at t = 0.3 with
// v = 0, rests there under u = 0 until 0.7; cost 40/9); x' = u, |u| <= 1
// and the cost -x under x <= 1/2 (u = 1 until x meets it at t = 1/2, then
// rest; -3/8); the least effort from rest to rest at x = 1 with the speed v <= 1.2 (the
// speed meets its bound at t = 1/4 with u = 0 and keeps it until 3/4, u =
// 9.6 - 38.4 t before; cost 4 c^2 / (3 tau) = 7.68: its proof refuses
// margins below 1e-5 of the width at the junction, which costs 4e-5).
// Each bound lies at or above the optimum and near it, relative; the
// control proved,
// simulated in MPFR, keeps to the bounds.
TEST(UpperBound, ActiveStateBoundsAreKeptByTheSearchAndTheProof)
{
    mpfr::mpreal::set_default_prec(128);
    const interval full(-1.0, 0.5);
    struct closed_form {
        control_problem P;
        double within; // of the optimum, relative
    };
    const closed_form cases[] = {
        {position_and_speed("u^2/2", interval(-0.1, 0.1), interval(-1.5, 1.5), interval(-8.0, 8.0), interval(0.0),
                            interval(1.0), interval(0.0), interval(-1.0), 40.0 / 9.0),
         1e-5},
        {problem("rise_and_rest", "u", "-x", "0", full, interval(-1.0, 1.0), 1.0, interval(0.0), full, -0.375), 1e-5},
        {position_and_speed("u^2/2", interval(-0.5, 1.5), interval(-0.5, 1.2), interval(-20.0, 20.0), interval(0.0),
                            interval(0.0), interval(1.0), interval(0.0), 7.68),
         1e-4},
    };
    for (const closed_form& c : cases) {
        const control_problem& P = c.P;
        SCOPED_TRACE(P.name);
        const upper_bound_result upper = certified_upper_bound(P);
        ASSERT_TRUE(upper.proved) << upper.why_not;
        const double optimum = *P.known_optimal_cost;
        EXPECT_GE(upper.value, optimum);
        EXPECT_LT(upper.value - optimum, c.within * std::fabs(optimum));
        const control_offsets& shot = upper.proof.shooting;
        auto offset = [&](std::size_t k, std::size_t j) {
            double sum = 0.0;
            for (std::size_t i = 0; i < shot.controls.size(); ++i)
                if (shot.controls[i] == j && std::count(shot.pieces[i].begin(), shot.pieces[i].end(), k))
                    sum += shot.offsets[i].mid();
            return sum;
        };
        // On the path inside the bounds; at the end within the simulation's
        // error of a fixed end.
        auto admissible = [&](const std::vector<mpfr::mpreal>& x, bool at_end) {
            for (std::size_t i = 0; i < x.size(); ++i) {
                const interval& X = at_end ? P.states[i].terminal : P.states[i].bounds;
                const double slack = at_end ? 1e-8 : 0.0;
                if (x[i] < X.inf() - slack || x[i] > X.sup() + slack) return false;
            }
            return true;
        };
        const std::vector<mpfr::mpreal> start(upper.found.start.begin(), upper.found.start.end());
        const auto cost = mpfr_paced_cost(P, start, upper.found.control, 1, offset, admissible);
        ASSERT_TRUE(cost.has_value()) << "the control proved leaves its bounds";
        EXPECT_LE(*cost, upper.value + 1e-9);
    }
}

// A state that runs fast towards the bound it ends on: the rocket's fuel
// under full thrust until the last time of the grid of 2^-20 before it
// runs out at t = 0.2, then the coast to the top. Lifted, q = 1/(1 - 2t)
// rises steeply there, and a step's box X + f(B) [0, h] overshoots the
// bound by about h^2 q'' / 2 (some 1e-5) where the fuel is 2e-6 short of
// it: the proof cuts the box to Taylor's form. Both forms are proved within
// what the grid costs (1.04e-6); every step's enclosure holds the exact
// trajectory (in MPFR): m = 1 - 2t, v = -2 ln m - t, h = m ln m + 2t -
// t^2 / 2 until the cut, then the free flight.
TEST(UpperBound, AStateRunningFastToItsBoundIsProvedByTaylorsForm)
{
    mpfr::mpreal::set_default_prec(200);
    const double cut = std::floor(0.2 * (1 << 20)) / (1 << 20);
    const mpfr::mpreal a = cut, m_a = 1 - 2 * a, v_a = -2 * mpfr::log(m_a) - a,
                       h_a = m_a * mpfr::log(m_a) + 2 * a - a * a / 2;
    const double top = switching_time(static_cast<double>(a + v_a));
    const time_control bang_off = constant_pieces({0.0, cut, top}, {4.0, 0.0});
    for (const bool lifted : {false, true}) {
        const control_problem P = goddard_rocket(lifted);
        SCOPED_TRACE(P.name);
        const proved_cost r = prove_control_cost(P, {0.0, 0.0, 1.0}, bang_off);
        ASSERT_TRUE(r.proved) << r.why_not;
        EXPECT_GE(r.value, *P.known_optimal_cost);
        EXPECT_LT(r.value - *P.known_optimal_cost, 1.1e-6);
        auto exact = [&](const mpfr::mpreal& t) {
            if (t <= a) {
                const mpfr::mpreal m = 1 - 2 * t;
                return std::vector<mpfr::mpreal>{m * mpfr::log(m) + 2 * t - t * t / 2, -2 * mpfr::log(m) - t,
                                                 lifted ? 1 / m : m};
            }
            const mpfr::mpreal s = t - a;
            return std::vector<mpfr::mpreal>{h_a + v_a * s - s * s / 2, v_a - s, lifted ? 1 / m_a : m_a};
        };
        ASSERT_FALSE(r.over_steps.empty());
        for (const trajectory_box& over : r.over_steps)
            for (const double t : {over.t0, 0.5 * (over.t0 + over.t1), over.t1}) {
                const std::vector<mpfr::mpreal> x = exact(t);
                for (std::size_t i = 0; i < x.size(); ++i) {
                    EXPECT_LE(over.states[i].inf(), x[i]) << P.states[i].name << " over the step at t = " << t;
                    EXPECT_GE(over.states[i].sup(), x[i]) << P.states[i].name << " over the step at t = " << t;
                }
            }
    }
}

// States that start and end on their bounds: x' = v, v' = u from (0, 1)
// to (0, -1) on [0, 1] with x >= 0 and |v| <= 1, under u = -2 (the least
// integral of u^2 / 2, 2): x = t - t^2 and v = 1 - 2t leave their bounds at
// t = 0 and come back to them at t = 1. Forward, the boxes of the last
// steps hold the end's enclosure on both sides of the bound; the proof
// sees them from the end, which the shooting meets exactly. The bound lies
// at or above 2 and near it, and every step's box holds the exact
// trajectory (in MPFR).
TEST(UpperBound, FixedEndsOnTheirBoundsAreSeenFromTheEnd)
{
    mpfr::mpreal::set_default_prec(200);
    const control_problem P =
        position_and_rate("on_the_bounds", "v", "u^2/2", "0", interval(0.0, 1.0), interval(-1.0, 1.0),
                          interval(-10.0, 10.0), 1.0, interval(0.0), interval(1.0), interval(0.0), interval(-1.0), 2.0);
    const proved_cost r = prove_control_cost(P, {0.0, 1.0}, constant_pieces({0.0, 0.5, 1.0}, {-2.0, -2.0}));
    ASSERT_TRUE(r.proved) << r.why_not;
    EXPECT_GE(r.value, 2.0);
    EXPECT_LT(r.value - 2.0, 1e-9);
    ASSERT_FALSE(r.over_steps.empty());
    EXPECT_EQ(r.over_steps.back().t1, 1.0);
    for (const trajectory_box& over : r.over_steps)
        for (const double t : {over.t0, 0.5 * (over.t0 + over.t1), over.t1}) {
            const mpfr::mpreal s = t, x = s - s * s, v = 1 - 2 * s;
            EXPECT_LE(over.states[0].inf(), x) << "over the step at t = " << t;
            EXPECT_GE(over.states[0].sup(), x) << "over the step at t = " << t;
            EXPECT_LE(over.states[1].inf(), v) << "over the step at t = " << t;
            EXPECT_GE(over.states[1].sup(), v) << "over the step at t = " << t;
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
