#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/bracket/adaptive_report.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/cells/corner_cells.h"
#include "occlp/cells/proof.h"
#include "occlp/problem/turnpike_problem.h"
#include "control_problems.h"

using namespace occlp;

namespace {

// Problems whose optimal costs are known in closed form, and whose value
// functions the relaxation's time-free test functions can follow.
struct closed_form {
    control_problem P;
    double tolerance;
};

std::vector<closed_form> closed_forms()
{
    const interval X(-0.5, 1.5), U(-2.0, 2.0);
    return {
        // Affine in u: u is not cut.
        {turnpike_control_problem(), 1e-4},
        // From 1 to the point 0 in time 1 at the cost of u^2: u = -1, cost 1.
        // The cost is not affine in u: u is cut.
        {problem("fixed end", "u", "u^2", "0", X, U, 1.0, interval(1.0), interval(0.0), 1.0), 1e-4},
        // A terminal cost x^2 and a free end: u = -x0 / (1 + T) = -1/2, cost 1/2.
        {problem("terminal cost", "u", "u^2", "x^2", X, U, 1.0, interval(1.0), X, 0.5), 1e-4},
        // Not polynomial: y = sinh x moves at the cost of y'^2 from sinh 1 to 0
        // in time 1, so the cost is sinh(1)^2.
        {problem("cosh", "u", "(cosh(x)*u)^2", "0", X, U, 1.0, interval(1.0), interval(0.0),
                 std::sinh(1.0) * std::sinh(1.0)),
         1e-3},
        // Any start in [0.5, 1], cost u^2 + x(T)^2 over T = 2: x0^2 / (1 + T),
        // least from 0.5.
        {problem("initial box", "u", "u^2", "x^2", X, U, 2.0, interval(0.5, 1.0), X, 0.25 / 3.0), 1e-3},
        // To a terminal box [-0.5, 0.25] at the cost of u^2: the nearest end
        // 0.25, cost 0.75^2.
        {problem("terminal box", "u", "u^2", "0", X, U, 1.0, interval(1.0), interval(-0.5, 0.25), 0.5625), 1e-4},
        // A second derivative unbounded at x = -0.5 (sqrt'' there): the
        // first cell takes the cost's range; the optimum is still 1.
        {problem("singular", "u", "u^2+0*sqrt(x+0.5)", "0", X, U, 1.0, interval(1.0), interval(0.0), 1.0), 1e-4},
    };
}

// A later round's proof can fall below an earlier one's: the best is kept.
void expect_the_best_round_kept(const adaptive_result& r, const std::string& name)
{
    ASSERT_FALSE(r.history.empty()) << name;
    const auto best = std::max_element(r.history.begin(), r.history.end(), [](const auto& a, const auto& b) {
        return a.proved_bound < b.proved_bound;
    });
    EXPECT_EQ(r.proved_bound, best->proved_bound) << name;
    EXPECT_EQ(r.best_round, best->round) << name;
}

TEST(AdaptiveRelaxation, ProvesBoundsWithinTheToleranceOfTheClosedForms)
{
    for (const closed_form& c : closed_forms()) {
        adaptive_options options;
        options.tolerance = c.tolerance;
        const adaptive_result r = solve_adaptive(c.P, options, nullptr);
        const double optimum = *c.P.known_optimal_cost;
        // Below the optimum: 9 - 8 ln 2 and 1/12 are not doubles.
        EXPECT_LE(r.proved_bound, optimum - (c.P.name == "turnpike" || c.P.name == "initial box" ? 1e-15 : 0.0))
            << c.P.name;
        EXPECT_LE(optimum - r.proved_bound, c.tolerance) << c.P.name << ": " << r.proved_bound;
        EXPECT_LT(r.estimated_gap, c.tolerance) << c.P.name;
        EXPECT_EQ(r.stopped_because, "the estimated gap is below the tolerance") << c.P.name;
        EXPECT_TRUE(r.stopped_by_estimate) << c.P.name;
        EXPECT_EQ(static_cast<std::size_t>(r.rounds), r.history.size());
        expect_the_best_round_kept(r, c.P.name);
        // The affine example keeps U whole; the others cut it.
        const bool cut = std::any_of(r.cells.begin(), r.cells.end(), [&](const mu_cell& K) {
            return !(K.u.inf() == c.P.control_bounds.inf() && K.u.sup() == c.P.control_bounds.sup());
        });
        EXPECT_EQ(cut, c.P.name != "turnpike") << c.P.name;
    }
}

// A problem of the states x, y and the control u in [U0, U1].
control_problem plane(const char* name, const char* fx, const char* fy, const char* l, const char* m,
                      interval X, interval Y, interval U, double T, interval x0, interval y0, interval xT, interval yT)
{
    control_problem P;
    P.name = name;
    state_variable x{"x", expression(fx), X, x0, xT}, y{"y", expression(fy), Y, y0, yT};
    P.states = {x, y};
    P.running_cost = expression(l);
    P.terminal_cost = expression(m);
    P.control_bounds = U;
    P.horizon = T;
    return P;
}

// The linear-quadratic example's optimal cost from the Riccati equation, in
// MPFR: P solves A'P + PA - PBB'P + Q = 0 (A the double integrator's, B =
// (0, 1), Q = I, R = 1), checked to 1e-60; with the terminal cost z'Pz the
// Riccati equation run backward from it stays at P (checked by the
// classical Runge-Kutta method over [0, 2]), so the cost from (1, 0) is
// P_11 = sqrt 3.
mpfr::mpreal riccati_cost()
{
    using mpfr::mpreal;
    mpreal::set_default_prec(256);
    const mpreal p12 = 1, p22 = mpfr::sqrt(mpreal(3)), p11 = p12 * p22;
    // The three equations of the symmetric residual.
    EXPECT_LT(mpfr::abs(1 - p12 * p12), 1e-60);
    EXPECT_LT(mpfr::abs(p11 - p12 * p22), 1e-60);
    EXPECT_LT(mpfr::abs(2 * p12 - p22 * p22 + 1), 1e-60);
    // -P' = A'P + PA - PBB'P + Q, from P(2) = the terminal cost's matrix.
    auto rate = [](const std::array<mpreal, 3>& p) { // p11, p12, p22; returns P'
        return std::array<mpreal, 3>{-(1 - p[1] * p[1]), -(p[0] - p[1] * p[2]), -(2 * p[1] - p[2] * p[2] + 1)};
    };
    std::array<mpreal, 3> p = {p11, p12, p22};
    const int steps = 200;
    const mpreal h = mpreal(-2) / steps;
    for (int s = 0; s < steps; ++s) {
        std::array<mpreal, 3> k1 = rate(p), t, k2, k3, k4;
        for (int i = 0; i < 3; ++i) t[i] = p[i] + h / 2 * k1[i];
        k2 = rate(t);
        for (int i = 0; i < 3; ++i) t[i] = p[i] + h / 2 * k2[i];
        k3 = rate(t);
        for (int i = 0; i < 3; ++i) t[i] = p[i] + h * k3[i];
        k4 = rate(t);
        for (int i = 0; i < 3; ++i) p[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    EXPECT_LT(mpfr::abs(p[0] - p11), 1e-60);
    return p[0];
}

// Problems of two states: the proved bounds lie below the optimal costs (the
// Van der Pol oscillator's: below the cost of an extremal found by shooting
// on the necessary conditions, 3.55052514326), and near them.
TEST(AdaptiveRelaxation, ProvesBoundsForProblemsOfTwoStates)
{
    const double sqrt3 = riccati_cost().toDouble();
    struct plane_case {
        control_problem P;
        double optimum; // or the cost of a control
        double tolerance;
    };
    const std::vector<plane_case> cases = {
        // u = 6 - 12 t from rest at 0 to rest at 1: cost 12.
        {plane("double integrator", "y", "u", "u^2", "0", interval(-0.5, 1.5), interval(-0.5, 2.0),
               interval(-20.0, 20.0), 1.0, interval(0.0), interval(0.0), interval(1.0), interval(0.0)),
         12.0, 1e-1},
        {plane("linear-quadratic", "y", "u", "x^2+y^2+u^2", "sqrt(3)*x^2+2*x*y+sqrt(3)*y^2", interval(-0.5, 1.5),
               interval(-1.0, 0.5), interval(-2.0, 2.0), 2.0, interval(1.0), interval(0.0), interval(-0.5, 1.5),
               interval(-1.0, 0.5)),
         sqrt3, 1e-1},
        {plane("Van der Pol", "y", "-x+(1-x^2)*y+u", "x^2+y^2+u^2", "0", interval(-0.5, 1.5), interval(-1.5, 0.5),
               interval(-3.0, 3.0), 2.0, interval(1.0), interval(0.0), interval(0.0), interval(0.0)),
         3.55052514326, 1e-1},
    };
    for (const plane_case& c : cases) {
        adaptive_options options;
        options.tolerance = c.tolerance;
        const adaptive_result r = solve_adaptive(c.P, options, nullptr);
        // sqrt 3 rounded to a double may lie below it.
        EXPECT_LE(r.proved_bound, c.optimum - 1e-15) << c.P.name;
        EXPECT_LE(c.optimum - r.proved_bound, 2 * c.tolerance) << c.P.name << ": " << r.proved_bound;
        EXPECT_EQ(r.stopped_because, "the estimated gap is below the tolerance") << c.P.name;
        ASSERT_FALSE(r.cells.empty());
        EXPECT_EQ(r.cells.front().x.size(), 2u);
    }
}

// The proof's formula on a program small enough to work by hand: a mu
// column of cost [1, 2] and coefficient [1, 3], a nu column of cost [0, 1]
// and coefficient [0.5, 1] in one row of right-hand side [-1, -0.5], T = 2.
// With y_mu = 0.5, y_nu = -1, y_1 = 0.25:
//   y_mu T + y_nu + y_1 b = 1 - 1 + [-0.25, -0.125] -> -0.25;
//   mu: 1 - 0.5 - 0.25 [1, 3] = [-0.25, 0.25] -> -0.25, times T: -0.5;
//   nu: 0 + 1 + 0.25 [0.5, 1] = [1.125, 1.25] -> 0 (no negative part);
// the bound is -0.75.
TEST(AdaptiveRelaxation, TheProofByHand)
{
    std::vector<corner_values> mu_rows(1), nu_rows(1);
    mu_rows[0].at = {interval(1.0, 3.0)};
    nu_rows[0].at = {interval(0.5, 1.0)};
    const std::vector<bound_column> columns = {{false, 1.0, &mu_rows, 0}, {true, 0.0, &nu_rows, 0}};
    program_duals y;
    y.mu_mass = 0.5;
    y.nu_mass = -1.0;
    y.rows = {0.25};
    EXPECT_EQ(proved_lower_bound(2.0, {interval(-1.0, -0.5)}, y, columns), -0.75);
    // An empty coefficient proves nothing.
    nu_rows[0].at[0] = interval::EMPTY();
    EXPECT_EQ(proved_lower_bound(2.0, {interval(-1.0, -0.5)}, y, columns), -HUGE_VAL);
}

// Whatever the duals, the bound holds: the last solve's duals, perturbed,
// prove no more than the optimum on the same program.
TEST(AdaptiveRelaxation, AnyDualsProveOnlyLowerBounds)
{
    const control_problem P = turnpike_control_problem();
    adaptive_options coarse;
    coarse.tolerance = 1e-3;
    const adaptive_result r = solve_adaptive(P, coarse, nullptr);
    ASSERT_EQ(r.duals.rows.size(), r.test_functions.size());
    const corner_coefficients coefficients(P);
    const std::vector<chebyshev_series>& tests = r.test_functions;
    std::vector<interval> rhs;
    for (const chebyshev_series& phi : tests) rhs.push_back(-phi({P.states[0].initial}));
    std::vector<corner_values> costs;
    std::vector<std::vector<corner_values>> rows;
    for (const mu_cell& K : r.cells) {
        costs.push_back(coefficients.running_cost(K));
        rows.emplace_back();
        const cell_data data = coefficients.data(K);
        for (const chebyshev_series& phi : tests) rows.back().push_back(coefficients.liouville(data, phi));
    }
    for (const nu_cell& J : r.terminal_cells) {
        costs.push_back(coefficients.terminal_cost(J));
        rows.emplace_back();
        const terminal_data data = coefficients.data(J);
        for (const chebyshev_series& phi : tests) rows.back().push_back(coefficients.terminal_value(data, phi));
    }
    std::vector<bound_column> columns;
    for (std::size_t k = 0; k < costs.size(); ++k) {
        const bool terminal = k >= r.cells.size();
        for (int corner = 0; corner < (terminal ? 2 : 4); ++corner)
            columns.push_back({terminal, costs[k].at[corner].inf(), &rows[k], corner});
    }
    EXPECT_EQ(proved_lower_bound(P.horizon, rhs, r.duals, columns), r.proved_bound);
    std::mt19937 rng(13);
    int good = 0;
    for (const double sigma : {1e-9, 1e-6, 1e-3, 1e-1}) {
        std::normal_distribution<double> noise(0.0, sigma);
        for (int trial = 0; trial < 25; ++trial) {
            program_duals y = r.duals;
            y.mu_mass += noise(rng);
            y.nu_mass += noise(rng);
            for (double& yt : y.rows) yt += noise(rng) * (1.0 + std::fabs(yt));
            const double bound = proved_lower_bound(P.horizon, rhs, y, columns);
            EXPECT_LT(bound, turnpike_optimal_cost()) << sigma;
            good += bound > 3.0;
        }
    }
    EXPECT_GT(good, 40); // small perturbations still prove a good bound
}

TEST(AdaptiveRelaxation, DataUndefinedOnTheBoxAreRefused)
{
    // Defined at the box's corners, not at x = 0 inside: a cell's corner
    // finds it.
    const control_problem hole = steering("u^2 + sqrt(x^2 - 0.01)", "0", interval(1.0), interval(-0.5, 1.5), 1.0);
    ASSERT_NO_THROW(hole.check());
    try {
        solve_adaptive(hole, adaptive_options(), nullptr);
        ADD_FAILURE() << "sqrt(x^2 - 0.01) taken where it is not defined";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("the running cost is not defined at u = -2, x = 0"), std::string::npos)
            << error.what();
    }
    control_problem P = turnpike_control_problem();
    P.states[0].dynamics = expression("sqrt(x-0.97)+u");
    try {
        solve_adaptive(P, adaptive_options(), nullptr);
        FAIL() << "sqrt(x - 0.97) has no value for x < 0.97";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("the dynamics is not defined at u = 0, x = 0"),
                  std::string::npos)
            << error.what();
    }
}

TEST(AdaptiveRelaxation, LimitsAndBadOptions)
{
    const control_problem P = turnpike_control_problem();
    adaptive_options few;
    few.max_columns = 300;
    const adaptive_result r = solve_adaptive(P, few, nullptr);
    EXPECT_LE(r.columns, 300);
    few.max_columns = 100; // the first program needs more
    EXPECT_THROW(solve_adaptive(P, few, nullptr), std::invalid_argument);
    EXPECT_EQ(r.stopped_because, "the columns would pass their limit");
    EXPECT_LT(r.proved_bound, turnpike_optimal_cost());

    std::ostringstream progress;
    adaptive_options quick;
    quick.tolerance = 1e-2;
    const adaptive_result q = solve_adaptive(P, quick, &progress);
    const std::string lines = progress.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), q.rounds);
    EXPECT_EQ(lines.rfind("adaptive: round 1, ", 0), 0u) << lines;

    // Eight states would need 512 corners a cell.
    control_problem eight = turnpike_control_problem();
    for (int k = 1; k < 8; ++k) {
        eight.states.push_back(eight.states[0]);
        eight.states.back().name = "x" + std::to_string(k);
    }
    ASSERT_NO_THROW(eight.check());
    EXPECT_THROW(solve_adaptive(eight, adaptive_options(), nullptr), std::invalid_argument);
    // Six are refused at once: a round would take minutes.
    eight.states.resize(6);
    try {
        solve_adaptive(eight, adaptive_options(), nullptr);
        ADD_FAILURE() << "six states at degree 8 taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("Taylor coefficients a cell"), std::string::npos) << error.what();
    }

    for (const auto& broken : std::vector<std::function<void(adaptive_options&)>>{
             [](adaptive_options& o) { o.degree = -1; }, [](adaptive_options& o) { o.tolerance = 0.0; },
             [](adaptive_options& o) { o.tolerance = std::nan(""); }, [](adaptive_options& o) { o.max_columns = 0; },
             [](adaptive_options& o) { o.marking_share = 0.0; },
             [](adaptive_options& o) { o.initial_cells = 0; }}) {
        adaptive_options o;
        broken(o);
        EXPECT_THROW(solve_adaptive(P, o, nullptr), std::invalid_argument);
    }
}

// A small estimate stops the refinement only where the rows raise the bound
// above the costs' own: it weighs the rows' bands by their duals. Where
// every trajectory costs the same, the first round is the answer.
TEST(AdaptiveRelaxation, WhatStopsTheRefinement)
{
    adaptive_options options;
    options.tolerance = 1e-3;
    options.max_columns = 3000;
    // Resting at 0 costs nothing: the rows never raise the bound above the
    // least cost, 0 less the cells' bands.
    const adaptive_result rest = solve_adaptive(
        steering("u^2", "0", interval(0.0), interval(-0.5, 1.5), 1.0), options, nullptr);
    EXPECT_FALSE(rest.rows_bind);
    EXPECT_NE(rest.stopped_because, "the estimated gap is below the tolerance");
    EXPECT_LE(rest.proved_bound, 0.0);
    std::ostringstream report;
    write_adaptive_report(report, steering("u^2", "0", interval(0.0), interval(-0.5, 1.5), 1.0), rest);
    EXPECT_NE(report.str().find("the Liouville rows do not raise the bound"), std::string::npos) << report.str();

    const adaptive_result constant = solve_adaptive(steering("3", "1", interval(0.0), interval(-0.5, 1.5), 2.0),
                                                    adaptive_options(), nullptr);
    EXPECT_EQ(constant.rounds, 1);
    EXPECT_EQ(constant.stopped_because, "every admissible trajectory costs the same: the bound is its cost");
    EXPECT_NEAR(constant.proved_bound, 7.0, 1e-9);
    EXPECT_LE(constant.proved_bound, 7.0);

    // Where the rows do raise it, the estimate stops the refinement.
    const adaptive_result moved = solve_adaptive(
        steering("u^2", "0", interval(0.0), interval(1.0), 1.0), options, nullptr);
    EXPECT_TRUE(moved.rows_bind);
    EXPECT_EQ(moved.stopped_because, "the estimated gap is below the tolerance");
}

// A refinement that would run for minutes ends within its time limit, with
// a margin for a loaded machine, keeping what its completed rounds proved.
TEST(AdaptiveRelaxation, TheTimeLimitHolds)
{
    const control_problem P = turnpike_control_problem();
    adaptive_options options;
    options.tolerance = 1e-12;
    options.max_columns = 3000000;
    options.max_seconds = 2.0;
    const auto start = std::chrono::steady_clock::now();
    const adaptive_result r = solve_adaptive(P, options, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(seconds, 1.05 * options.max_seconds + 2.0);
    EXPECT_NE(r.stopped_because.find("time"), std::string::npos) << r.stopped_because;
    EXPECT_FALSE(r.stopped_by_estimate);
    expect_the_best_round_kept(r, P.name);
    EXPECT_LE(r.proved_bound, turnpike_optimal_cost());
    // A limit that stops the first solve leaves nothing proved.
    options.max_seconds = 1e-9;
    EXPECT_THROW(solve_adaptive(P, options, nullptr), std::runtime_error);
}

// The same problem in units of 1e-13 and of 1e50: the test functions'
// tables are in scaled offsets, so none overflows, and the bound scales.
TEST(AdaptiveRelaxation, BoxesOfAnyWidth)
{
    for (const double unit : {1e-13, 1e50}) {
        SCOPED_TRACE(unit);
        const control_problem P = problem("units", "u", "u^2", "x^2", interval(-0.5 * unit, 1.5 * unit),
                                          interval(-2.0 * unit, 2.0 * unit), 1.0, interval(unit),
                                          interval(-0.5 * unit, 1.5 * unit));
        adaptive_options options;
        options.tolerance = 1e-9 * unit * unit;
        options.max_columns = 20000;
        const adaptive_result r = solve_adaptive(P, options, nullptr);
        const double optimum = 0.5 * unit * unit; // terminal_cost's, scaled
        EXPECT_LE(r.proved_bound, optimum);
        EXPECT_GT(r.proved_bound, optimum * (1 - 1e-4)) << r.stopped_because;
    }
}

TEST(AdaptiveRelaxation, TheReport)
{
    const control_problem P = turnpike_control_problem();
    adaptive_options quick;
    quick.tolerance = 1e-2;
    const adaptive_result r = solve_adaptive(P, quick, nullptr);
    std::ostringstream report;
    write_adaptive_report(report, P, r);
    const std::string text = report.str();
    const std::string first = "proved lower bound of the optimal cost: ";
    ASSERT_EQ(text.rfind(first, 0), 0u) << text;
    const double shown = std::stod(text.substr(first.size()));
    EXPECT_LE(shown, r.proved_bound); // rounded toward -inf
    EXPECT_GT(shown, r.proved_bound - 1e-10);
    for (const char* line :
         {"LP value (not proved): ", "estimated remaining gap: ", "rounds: ", "known optimal cost: 3.4548225555"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(ControlProblem, ChecksWhatTheRelaxationsCannotTake)
{
    const std::vector<std::pair<std::function<void(control_problem&)>, std::string>> cases = {
        {[](control_problem& P) { P.states[0].bounds = interval(1.0, 1.0); }, "bounds of the state x"},
        {[](control_problem& P) { P.control_bounds = interval(0.0, HUGE_VAL); }, "bounds of the control u"},
        {[](control_problem& P) { P.horizon = 0.0; }, "horizon"},
        {[](control_problem& P) { P.horizon = std::nan(""); }, "horizon"},
        {[](control_problem& P) { P.states[0].initial = interval(8.0); }, "initial state"},
        {[](control_problem& P) { P.states[0].terminal = interval(-1.0, 2.0); }, "terminal box"},
        {[](control_problem& P) { P.states[0].dynamics = expression("1+x*(1-v)"); }, "the dynamics reads \"v\""},
        {[](control_problem& P) { P.states.clear(); }, "needs a state"},
        {[](control_problem& P) { P.states.push_back(P.states[0]); }, "two states are named x"},
        {[](control_problem& P) {
             P.states.push_back(P.states[0]);
             P.states[1].name = "y";
             P.states[1].dynamics = expression("x*w");
         },
         "the dynamics of y reads \"w\", which is neither a state of x, y, the control u nor the time t"},
        {[](control_problem& P) { P.terminal_cost = expression("u"); }, "the terminal cost reads \"u\""},
        {[](control_problem& P) { P.running_cost = expression(); }, "the running cost is missing"},
        {[](control_problem& P) { P.running_cost = expression("sqrt(x-1e-9)"); },
         "the running cost is not defined at u = 0, x = 0"},
        {[](control_problem& P) { P.terminal_cost = expression("log(x-1)"); }, "the terminal cost is not defined at x = 0"},
    };
    for (const auto& [change, message] : cases) {
        control_problem P = turnpike_control_problem();
        change(P);
        try {
            P.check();
            ADD_FAILURE() << message;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(turnpike_control_problem().check());
}

} // namespace
