// The moment method against problems whose optimal cost is known in closed
// form: every proved bound lies at or below the optimum, and near it; and a
// proof that forgets a term or a part of the box is caught.
#include <cmath>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/semidefinite_program.h"

using namespace occlp;

namespace {

// x' = -x + u, cost x^2 + u^2 on [0, 1] from x = 1: p' = p^2 + 2p - 1,
// p(1) = 0, solved with the roots a, b = -1 +- sqrt 2 of p^2 + 2p - 1.
double decaying_riccati_optimum()
{
    const double a = std::sqrt(2.0) - 1.0, b = -std::sqrt(2.0) - 1.0;
    const double k = (a / b) * std::exp(-(a - b));
    return (a - k * b) / (1.0 - k);
}

control_problem decaying_problem()
{
    return problem("decaying", "-x + u", "x^2 + u^2", "0", interval(-1.5, 1.5), interval(-3.0, 3.0), 1.0,
                   interval(1.0), interval(-1.5, 1.5), decaying_riccati_optimum());
}

// Two states, x' = y, y' = u.
control_problem plane_problem(const char* name, const char* l, const char* m, interval X, interval Y, interval U,
                              double T, interval x0, interval y0, interval xT, interval yT, double known)
{
    return position_and_rate(name, "y", l, m, X, Y, U, T, x0, y0, xT, yT, known);
}

// x' = u + v, cost u^2 + 2 v^2 from 0 to 1 in time 1: u = 2 v = 2/3, cost
// 2/3.
control_problem two_controls()
{
    control_problem P = problem("two_controls", "u + v", "u^2 + 2*v^2", "0", interval(-0.5, 1.5), interval(-2.0, 2.0),
                                1.0, interval(0.0), interval(1.0), 2.0 / 3.0);
    P.more_controls.push_back({"v", interval(-2.0, 2.0)});
    return P;
}

struct known_case {
    control_problem P;
    double tolerance; // of the proved bound below the optimum
};

std::vector<known_case> known_cases()
{
    return {
        {tanh_steering(), 1e-8},
        {decaying_problem(), 1e-8},
        // Bang-bang to the origin, then rest: x = 1 - t on [0, 1].
        {problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 / 3.0),
         1e-6},
        // The double integrator to rest at (1, 0): u = 6 - 12 t, cost 12.
        {plane_problem("double_integrator", "u^2", "0", interval(-0.5, 1.5), interval(-0.5, 2.0),
                       interval(-20.0, 20.0), 1.0, interval(0.0), interval(0.0), interval(1.0), interval(0.0), 12.0),
         1e-6},
        // The stationary Riccati matrix as terminal cost: optimum sqrt 3.
        {plane_problem("stationary_lq", "x^2 + y^2 + u^2", "sqrt(3)*x^2 + 2*x*y + sqrt(3)*y^2", interval(-0.5, 1.5),
                       interval(-1.0, 0.5), interval(-2.0, 2.0), 2.0, interval(1.0), interval(0.0),
                       interval(-0.5, 1.5), interval(-1.0, 0.5), std::sqrt(3.0)),
         1e-7},
        // Non-autonomous: x' = t u from 0 to 1, cost u^2: u = 3 t, cost 3.
        {problem("time_varying", "t*u", "u^2", "0", interval(-0.5, 1.5), interval(-5.0, 5.0), 1.0, interval(0.0),
                 interval(1.0), 3.0),
         1e-7},
        {two_controls(), 1e-7},
        {one_state_minimum_time(), 1e-3},
        // Data that are not polynomials. With y = sinh(x) the cost is the
        // integral of y'^2 from sinh 1 to 0: sinh(1)^2.
        {problem("sinh", "u", "(cosh(x)*u)^2", "0", interval(-0.5, 1.5), interval(-2.0, 2.0), 1.0, interval(1.0),
                 interval(0.0), std::pow(std::sinh(1.0), 2)),
         1e-7},
        // Full speed to 0, then rest: the integral of 1 - cos(1 - t) over
        // [0, 1], 1 - sin 1.
        {problem("cosine", "u", "1 - cos(x)", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 - std::sin(1.0)),
         1e-7},
    };
}

} // namespace

TEST(MomentMethod, ProvesClosedFormOptimaFromBelow)
{
    for (const known_case& c : known_cases()) {
        moment_options options;
        options.tolerance = 1e-9;
        options.last_order = 7;
        const moment_result r = solve_moments(c.P, options);
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_LE(r.proved_bound, optimum) << c.P.name;
        EXPECT_GT(r.proved_bound, optimum - c.tolerance * std::max(1.0, optimum)) << c.P.name << ": "
                                                                                  << r.stopped_because;
        ASSERT_FALSE(r.history.empty());
        for (const moment_round& round : r.history) EXPECT_LE(round.proved_bound, optimum) << c.P.name;
    }
}

// The proof holds for any W. Each W below is the SDP's plus a function of
// time g whose effect on the proof is g(-1) - g(1) + 2 min g' <= 0, made of
// parts that a faulty proof would not all see: one that dropped the running
// term would gain 2 eps from eps (1 - tau), one that dropped the terminal
// term 2 eps from eps (1 + tau), and one that took the least residual over
// less than the whole time axis (|tau| <= 0.9) about 0.03 K from
// -K tau^61 / 61. Each would then exceed the optimum.
TEST(MomentProof, EveryTermAndTheWholeBoxCount)
{
    const control_problem P = tanh_steering();
    const scaled_problem S = scaled_problem_at_order(P, 3);
    const moment_program program = moment_relaxation(S, 3);
    const eliminated_unknowns E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    const semidefinite_program sdp = semidefinite_form(program, E);
    const sdp_solution solution = solve_with_csdp(sdp);
    ASSERT_TRUE(solution.usable()) << solution.status;
    const polynomial W = dual_polynomial(program, E, sdp, solution);
    const std::vector<symmetric_matrix> gram = gram_per_block(sdp, solution);
    const double optimum = *P.known_optimal_cost;
    ASSERT_GT(prove_by_sos(S, program, W, gram).bound, optimum - 1e-8);

    const int k = S.coordinates;
    const polynomial tau = polynomial::variable(k, S.time()), one = polynomial::constant(k, interval(1.0));
    const double eps = 1e-2;
    const std::vector<std::pair<const char*, polynomial>> perturbations{
        {"eps (1 - tau)", (one - tau).scaled(interval(eps))},
        {"eps (1 + tau)", (one + tau).scaled(interval(eps))},
        {"-K tau^61 / 61", tau.power(61).scaled(interval(-eps / 61))},
    };
    for (const auto& [name, g] : perturbations) {
        const proof_terms proof = prove_by_sos(S, program, W + g, gram);
        EXPECT_LE(proof.bound, optimum) << name;
        EXPECT_GT(proof.bound, optimum - 0.1) << name;
    }
}

// Each monomial's range over the box: the least value at a corner and
// inside is never missed.
TEST(MomentProof, LeastValueOverABox)
{
    std::map<std::string, polynomial> vars{{"a", polynomial::variable(2, 0)}, {"b", polynomial::variable(2, 1)}};
    const std::vector<interval> box{interval(-1.0, 1.0), interval(-0.5, 2.0)};
    const struct {
        const char* text;
        double least;
    } cases[] = {{"a^2 + b^2", 0.0}, {"a * b", -2.0}, {"-(a^4) - b^3", -9.0}, {"(a - 1)^2", 0.0}};
    for (const auto& c : cases) {
        const polynomial p = *polynomial_of(expression(c.text), vars);
        EXPECT_LE(least_over(p, box), c.least) << c.text;
    }
    // Over the whole square the Chebyshev coefficients see cancellation that
    // monomials do not: T_4(a) T_2(b) has least value -1, where its monomials
    // bound it by -127.
    const polynomial t4t2 = *polynomial_of(expression("(8*a^4 - 8*a^2 + 1) * (2*b^2 - 1)"), vars);
    const std::vector<interval> square{interval(-1.0, 1.0), interval(-1.0, 1.0)};
    EXPECT_LE(least_over(t4t2, square), -1.0);
    EXPECT_GT(least_over(t4t2, square), -1.0 - 1e-12);
}

// Problems that no control solves are said to be infeasible, proved where
// CSDP's ray checks in interval arithmetic; one whose end is just reached
// (u = 1 throughout, cost 1) is not.
TEST(MomentMethod, SaysInfeasibleWhereNoControlMeetsTheEnds)
{
    const interval X(-0.5, 1.5), U(-1.0, 1.0);
    control_problem too_short = problem("too_short", "u", "1", "0", X, U, 0.5, interval(1.0), interval(0.0));
    too_short.earliest_end = 0.0; // the end is 1 away at speed at most 1
    const struct {
        control_problem P;
        feasibility expected;
    } cases[] = {
        {problem("out_of_reach", "u", "u^2", "0", X, U, 1.0, interval(0.0), interval(1.01)),
         feasibility::proved_infeasible},
        {too_short, feasibility::proved_infeasible},
        // The rows alone say it: x = t never reaches 0.5 at t = 1.
        {problem("constant", "1", "u^2", "0", X, U, 1.0, interval(0.0), interval(0.5)),
         feasibility::reported_infeasible},
        {problem("just_reached", "u", "u^2", "0", X, U, 1.0, interval(0.0), interval(1.0), 1.0),
         feasibility::not_refuted},
    };
    for (const auto& c : cases) {
        moment_options options;
        options.last_order = 2;
        const moment_result r = solve_moments(c.P, options);
        EXPECT_EQ(r.feasible, c.expected) << c.P.name << ": " << r.stopped_because;
        if (c.expected == feasibility::not_refuted) {
            EXPECT_LE(r.proved_bound, 1.0) << c.P.name;
            EXPECT_GT(r.proved_bound, 1.0 - 1e-6) << c.P.name;
        } else {
            EXPECT_FALSE(r.infeasible_because.empty()) << c.P.name;
        }
    }
}

// The solution of a feasible problem's SDP is no ray: the check that proves
// infeasibility must not pass on it (it would on any X if it kept the costs
// or dropped a measure's term).
TEST(MomentProof, NoInfeasibilityFromAFeasibleSolution)
{
    for (const control_problem& P : {tanh_steering(), one_state_minimum_time(), two_controls()}) {
        const int order = 2;
        const scaled_problem S = scaled_problem_at_order(P, order);
        const moment_program program = moment_relaxation(S, order);
        const eliminated_unknowns E =
            eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
        const semidefinite_program sdp = semidefinite_form(program, E);
        sdp_solution solution = solve_with_csdp(sdp);
        ASSERT_TRUE(solution.usable()) << P.name;
        EXPECT_FALSE(proves_infeasible(S, order, E, solution)) << P.name;
        // Scaled up, as a ray would be: still nothing.
        for (symmetric_matrix& X : solution.gram)
            for (auto& row : X)
                for (double& v : row) v *= 1e6;
        EXPECT_FALSE(proves_infeasible(S, order, E, solution)) << P.name;
    }
}

// x' = u from 0, |u| <= 1, cost (x - 1)^2 - 1 for T = 2: full speed to 1
// and rest there, -5/3. Order 1 proves a little below T min l = -2, which
// the data prove alone: the bound reported is the larger.
TEST(MomentMethod, NeverWeakerThanTheLeastCost)
{
    const control_problem P = problem("least_cost", "u", "x^2 - 2*x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0),
                                      2.0, interval(0.0), interval(-0.5, 1.5), -5.0 / 3.0);
    moment_options options;
    options.last_order = 1;
    const moment_result r = solve_moments(P, options);
    EXPECT_LE(r.hierarchy_bound, r.least_cost_bound);
    EXPECT_TRUE(r.bound_is_least_cost());
    EXPECT_EQ(r.proved_bound, r.least_cost_bound);
    EXPECT_LE(r.proved_bound, -5.0 / 3.0);
    EXPECT_GE(r.proved_bound, -2.0 - 1e-9);
    options.last_order = 4; // the hierarchy then passes it, near the optimum
    const moment_result higher = solve_moments(P, options);
    EXPECT_FALSE(higher.bound_is_least_cost());
    EXPECT_LE(higher.proved_bound, -5.0 / 3.0);
    EXPECT_GT(higher.proved_bound, -5.0 / 3.0 - 1e-3);
}
