// A randomized check of every proved bound: random problems of one and two
// states (data drawn from the toolbox's functions with dyadic coefficients,
// random boxes, free ends, terminal boxes and start boxes, their numbers
// eighths or, for half the problems of one state, tenths: decimals that no
// double is, taken as a file writes them), solved by every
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
#include "occlp/interval/decimal_bounds.h"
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

// A problem with its numbers as written, exactly: each box's ends, the
// control's bounds and the horizon.
struct written_problem {
    control_problem P;
    std::vector<std::pair<mpreal, mpreal>> X, X0, XT;
    std::pair<mpreal, mpreal> U;
    mpreal T;
};

// The numbers of a problem whose boxes are exact doubles.
written_problem exactly(const control_problem& P)
{
    written_problem w{P, {}, {}, {}, {P.control_bounds.inf(), P.control_bounds.sup()}, P.horizon};
    for (const state_variable& x : P.states) {
        w.X.emplace_back(x.bounds.inf(), x.bounds.sup());
        w.X0.emplace_back(x.initial.inf(), x.initial.sup());
        w.XT.emplace_back(x.terminal.inf(), x.terminal.sup());
    }
    return w;
}

// Eighths, or tenths as the decimals a file writes.
struct number_drawer {
    std::mt19937& rng;
    bool tenths;
    // k / 8 or k / 10 for a whole k, drawn in [lo, lo + span].
    std::string operator()(double lo, double span) const
    {
        const int per_unit = tenths ? 10 : 8;
        const long first = std::lround(std::ceil(lo * per_unit));
        const long k = first + std::uniform_int_distribution<long>(0, static_cast<long>(span * per_unit))(rng);
        return tenths ? shortest_decimal(k / 10.0) : shortest_decimal(k / 8.0);
    }
};

decimal_interval written(const std::string& lo, const std::string& hi)
{
    return decimal_interval::of_decimals(lo.c_str(), hi.c_str());
}
std::pair<mpreal, mpreal> exact(const std::string& lo, const std::string& hi) { return {mpreal(lo), mpreal(hi)}; }

// x' = c0 + c1 x + c2 u + c3 g(x) with |drift| below the control's reach, so
// that every point can be held: feasible for a free end and a near box.
written_problem one_state(std::mt19937& rng)
{
    const number_drawer draw{rng, std::uniform_int_distribution<int>(0, 1)(rng) == 1};
    const std::string lo = draw(-1.0, 1.0), hi = draw(std::stod(lo) + 1.5, 1.5), reach = draw(1.5, 1.5);
    const std::string g = coefficient(rng, {"sin(x)", "cos(x)", "atan(x)", "exp(x/4)"});
    const std::string h = coefficient(rng, {"cos(x)", "exp(x/4)", "sqrt(1+x^2)", "(x+2)"});
    const std::string f = coefficient(rng, {"0", "0.25", "-0.25"}) + "+" + coefficient(rng, {"0", "0.125", "-0.125"}) +
                          "*x+" + coefficient(rng, {"1", "-1", "0.5"}) + "*u+" +
                          coefficient(rng, {"0", "0.125", "-0.25"}) + "*" + g;
    const std::string l = coefficient(rng, {"0", "1", "0.5"}) + "*x^2+" + coefficient(rng, {"0.25", "1", "2"}) +
                          "*u^2+" + coefficient(rng, {"0", "0.5", "1"}) + "*" + h;
    const std::string m = coefficient(rng, {"0", "0", "1*(x-0.5)^2", "0.5*x"});
    const std::string T = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? "0.5" : draw(0.75, 0.75);
    const double low = std::stod(lo), high = std::stod(hi);
    const std::string x0 = draw(low + 0.25, high - low - 0.75);
    const double start = std::stod(x0);
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const std::string x0_hi = kind == 3 ? shortest_decimal(start + 0.25) : x0;
    const std::string xt_lo = kind == 2 && start - 0.5 > low ? shortest_decimal(start - 0.5) : lo;
    const std::string xt_hi = kind == 2 && start + 0.5 < high ? shortest_decimal(start + 0.5) : hi;
    written_problem w{problem("random", f.c_str(), l.c_str(), m.c_str(), written(lo, hi), written("-" + reach, reach),
                              std::stod(T), written(x0, x0_hi), written(xt_lo, xt_hi)),
                      {exact(lo, hi)},
                      {exact(x0, x0_hi)},
                      {exact(xt_lo, xt_hi)},
                      exact("-" + reach, reach),
                      mpreal(T)};
    const decimal_enclosure horizon = enclosure_of_decimal(T.c_str());
    if (!horizon.exact()) w.P.written_horizon = interval(horizon.below, horizon.above);
    return w;
}

// Admissible within `margin` of the boxes as written (a negative margin
// asks for the inside).
auto admissible_within(const written_problem& w, double margin)
{
    return [&w, margin](const std::vector<mpreal>& at, bool terminal) {
        for (std::size_t k = 0; k < at.size(); ++k) {
            const auto& b = terminal ? w.XT[k] : w.X[k];
            if (at[k] < b.first - margin || at[k] > b.second + margin) return false;
        }
        return true;
    };
}

auto no_offset = [](std::size_t, std::size_t) { return mpreal(0); };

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
    std::uniform_real_distribution<double> in_u(P.control_bounds.inside.inf(), P.control_bounds.inside.sup()),
        in_t(0.0, P.horizon);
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
        const written_problem w = trial < ones ? one_state(rng) : exactly(two_states(rng));
        const control_problem& P = w.P;
        std::ostringstream what;
        for (const state_variable& x : P.states)
            what << x.name << "' = " << x.dynamics.chaine << " on " << x.bounds << " from " << x.initial << " to "
                 << x.terminal << "; ";
        what << "l = " << P.running_cost.chaine << ", m = " << P.terminal_cost.chaine << ", U = " << P.control_bounds
             << ", T = " << w.T;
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

        // Random controls from the start box's ends, at the pace that ends
        // them on the horizon as written.
        const mpreal pace = w.T / P.horizon;
        for (int k = 0; k < 12; ++k) {
            const time_control c = random_control(P, rng);
            std::vector<mpreal> x0;
            for (const auto& X0 : w.X0) x0.push_back(k % 2 ? X0.first : X0.second);
            ++count.controls;
            const auto cost = mpfr_paced_cost(P, x0, c, pace, no_offset, admissible_within(w, -1e-6));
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
        // A start that is one point is the decimal itself.
        std::vector<mpreal> x0;
        for (std::size_t i = 0; i < P.states.size(); ++i)
            x0.push_back(P.states[i].initial.is_point() ? w.X0[i].first : mpreal(upper.found.start[i]));
        const mpreal u_low = w.U.first, u_high = w.U.second;
        for (std::size_t k = 0; k < upper.found.control.pieces(); ++k)
            for (const double u : {upper.found.control.at_start[k][0], upper.found.control.at_end[k][0]})
                if (u < u_low || u > u_high) {
                    ++count.faults;
                    ADD_FAILURE() << "the printed control takes " << u << ", outside its bounds";
                }
        const auto cost =
            mpfr_paced_cost(P, x0, upper.found.control, pace, no_offset, admissible_within(w, 1e-9));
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
