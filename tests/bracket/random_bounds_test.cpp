// A randomized check of every proved bound: random problems of one and two
// states (data drawn from the toolbox's functions with dyadic coefficients,
// random boxes, free ends, terminal boxes and start boxes), solved by every
// method that takes them (the grid, adaptive and moment methods); random controls, simulated in MPFR. Every proved
// lower bound must lie at or below the cost of every admissible control
// tried, every proved upper bound at or above the lower bounds, and the
// control it prints must be admissible, its cost in MPFR at most that bound.
//   OCCLP_RANDOM_PROBLEMS=N   problems of one state (a third as many of two)
#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "control_problems.h"
#include "mpfr_simulation.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/grid/dual_bound.h"
#include "occlp/grid/grid_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "test_support.h"

using namespace occlp;
using mpfr::mpreal;

namespace {

int problems_of_one_state()
{
    const char* given = std::getenv("OCCLP_RANDOM_PROBLEMS");
    return given ? std::max(1, std::atoi(given)) : 6;
}

// Dyadic coefficients: exact as doubles and as decimals.
std::string coefficient(std::mt19937& rng, std::initializer_list<const char*> choices)
{
    std::vector<const char*> all(choices);
    return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
}

double dyadic(std::mt19937& rng, double lo, double hi)
{
    const int steps = static_cast<int>((hi - lo) * 8);
    return lo + std::uniform_int_distribution<int>(0, steps)(rng) / 8.0;
}

// x' = c0 + c1 x + c2 u + c3 g(x) with |drift| below the control's reach, so
// that every point can be held: feasible for a free end and a near box.
control_problem one_state(std::mt19937& rng)
{
    const double lo = dyadic(rng, -1.0, 0.0), hi = lo + dyadic(rng, 1.5, 3.0), reach = dyadic(rng, 1.5, 3.0);
    const std::string g = coefficient(rng, {"sin(x)", "cos(x)", "atan(x)", "exp(x/4)"});
    const std::string h = coefficient(rng, {"cos(x)", "exp(x/4)", "sqrt(1+x^2)", "(x+2)"});
    const std::string f = coefficient(rng, {"0", "0.25", "-0.25"}) + "+" + coefficient(rng, {"0", "0.125", "-0.125"}) +
                          "*x+" + coefficient(rng, {"1", "-1", "0.5"}) + "*u+" +
                          coefficient(rng, {"0", "0.125", "-0.25"}) + "*" + g;
    const std::string l = coefficient(rng, {"0", "1", "0.5"}) + "*x^2+" + coefficient(rng, {"0.25", "1", "2"}) +
                          "*u^2+" + coefficient(rng, {"0", "0.5", "1"}) + "*" + h;
    const std::string m = coefficient(rng, {"0", "0", "1*(x-0.5)^2", "0.5*x"});
    const double T = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 0.5 : dyadic(rng, 0.75, 1.5);
    const double x0 = dyadic(rng, lo + 0.25, hi - 0.5);
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const interval X0 = kind == 3 ? interval(x0, x0 + 0.25) : interval(x0);
    const interval XT = kind == 2 ? interval(std::max(lo, x0 - 0.5), std::min(hi, x0 + 0.5)) : interval(lo, hi);
    return problem("random", f.c_str(), l.c_str(), m.c_str(), interval(lo, hi), interval(-reach, reach), T, X0, XT);
}

// x' = y, y' = a x + b y + u + d sin(x), a linear-quadratic cost.
control_problem two_states(std::mt19937& rng)
{
    control_problem P = problem("random", "y", (coefficient(rng, {"1", "0.5"}) + "*x^2+y^2+" +
                                                coefficient(rng, {"0.25", "1"}) + "*u^2").c_str(),
                                "0", interval(-1.5, 1.5), interval(-3.0, 3.0), dyadic(rng, 0.5, 1.0),
                                interval(dyadic(rng, -1.0, 1.0)), interval(-1.5, 1.5));
    state_variable y = P.states[0];
    y.name = "y";
    y.dynamics = expression(coefficient(rng, {"0", "-1", "0.5"}) + "*x+" + coefficient(rng, {"0", "-0.5"}) + "*y+u+" +
                            coefficient(rng, {"0", "0.25"}) + "*sin(x)");
    y.initial = interval(0.0);
    P.states.push_back(y);
    return P;
}

// A control constant on pieces of time.
time_control random_control(const control_problem& P, std::mt19937& rng)
{
    const int n = std::uniform_int_distribution<int>(1, 3)(rng);
    std::uniform_real_distribution<double> in_u(P.control_bounds.inf(), P.control_bounds.sup()), in_t(0.0, P.horizon);
    std::vector<double> times{0.0};
    for (int k = 1; k < n; ++k) times.push_back(in_t(rng));
    std::sort(times.begin(), times.end());
    times.push_back(P.horizon);
    time_control c;
    c.times = times;
    for (int k = 0; k < n; ++k) {
        c.at_start.push_back({in_u(rng)});
        c.at_end.push_back(c.at_start.back());
    }
    return c;
}

// The grid method's proved bound on a small grid, through CLP.
double grid_bound(const control_problem& P)
{
    glp_term_out(GLP_OFF);
    const auto program = make_grid_relaxation(P, 8);
    captured_stdout([&] { append_grid_rows(*program); });
    captured_stderr([&] { program->run_clp(); });
    return certify_lower_bound(program->lp.get()).value;
}

struct tally {
    int problems = 0, lower_bounds = 0, upper_bounds = 0, controls = 0, admissible = 0, faults = 0;
};

TEST(RandomBounds, EveryProvedBoundHoldsAgainstMpfr)
{
    mpreal::set_default_prec(96);
    std::mt19937 rng(20261217);
    adaptive_options options;
    options.tolerance = 1e-3;
    options.max_columns = 20000;
    options.max_seconds = 5.0;
    tally count;
    const int ones = problems_of_one_state(), twos = std::max(1, ones / 3);
    for (int trial = 0; trial < ones + twos; ++trial) {
        const control_problem P = trial < ones ? one_state(rng) : two_states(rng);
        std::ostringstream what;
        for (const state_variable& x : P.states)
            what << x.name << "' = " << x.dynamics.chaine << " on " << x.bounds << " from " << x.initial << " to "
                 << x.terminal << "; ";
        what << "l = " << P.running_cost.chaine << ", m = " << P.terminal_cost.chaine << ", U = " << P.control_bounds
             << ", T = " << P.horizon;
        SCOPED_TRACE(what.str());
        ++count.problems;
        std::vector<double> lower;
        const adaptive_result adaptive = solve_adaptive(P, options, nullptr);
        lower.push_back(adaptive.proved_bound);
        if (P.dimension() == 1) lower.push_back(grid_bound(P));
        // The moment method, where its data are polynomials or functions of
        // one variable: the tightest bound, so the sharpest test of the
        // others' upper side.
        try {
            moment_options moments;
            moments.last_order = 4;
            moments.max_seconds = 10.0;
            const moment_result r = solve_moments(P, moments);
            if (r.best_order > 0) lower.push_back(r.proved_bound);
        } catch (const std::invalid_argument&) {
        }
        count.lower_bounds += static_cast<int>(lower.size());

        // Random controls from the start box's ends.
        for (int k = 0; k < 12; ++k) {
            const time_control c = random_control(P, rng);
            std::vector<double> x0;
            for (const state_variable& x : P.states) x0.push_back(k % 2 ? x.initial.inf() : x.initial.sup());
            ++count.controls;
            const auto cost = mpfr_cost(P, x0, c, -1e-6);
            if (!cost) continue;
            ++count.admissible;
            for (const double L : lower)
                if (!(L <= *cost + 1e-9 * (1 + mpfr::abs(*cost)))) {
                    ++count.faults;
                    ADD_FAILURE() << "a proved lower bound " << L << " above an admissible control's cost " << *cost;
                }
        }
        // The other side, and the control it prints.
        const upper_bound_result upper = certified_upper_bound(P);
        if (!upper.proved) continue;
        ++count.upper_bounds;
        for (const double L : lower)
            if (!(L <= upper.value)) {
                ++count.faults;
                ADD_FAILURE() << "the proved upper bound " << upper.value << " below a lower bound " << L;
            }
        const auto cost = mpfr_cost(P, upper.found.start, upper.found.control, 1e-9);
        if (!cost || !(*cost <= upper.value + 1e-9 * (1 + std::fabs(upper.value)))) {
            ++count.faults;
            ADD_FAILURE() << "the printed control is not admissible, or costs more than " << upper.value;
        }
    }
    std::cout << "random problems: " << count.problems << ", proved lower bounds: " << count.lower_bounds
              << ", proved upper bounds: " << count.upper_bounds << ", controls tried: " << count.controls
              << ", admissible: " << count.admissible << ", faults: " << count.faults << '\n';
    EXPECT_EQ(count.faults, 0);
}

} // namespace
