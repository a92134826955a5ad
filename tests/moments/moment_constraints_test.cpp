// The moment method on problems with constraints beyond the boxes and on a
// discounted infinite horizon, against closed forms: every proved bound at
// or below the optimum, and near it; and a proof that trusted a
// multiplier's sign or left out part of a constraint's term is caught.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/semidefinite_program.h"

using namespace occlp;

namespace {

inequality_constraint at_least_zero(const char* name, const char* g) { return {name, g, expression(g)}; }

// x' = u from 0, cost -x(1), the integral of u^2 at most b: by
// Cauchy-Schwarz x(1) <= sqrt(b), reached by u = sqrt(b).
control_problem energy_budget(const char* budget, double optimum)
{
    control_problem P = problem("energy", "u", "0", "-x", interval(-2.0, 2.0), interval(-2.0, 2.0), 1.0,
                                interval(0.0), interval(-2.0, 2.0), optimum);
    P.integral_constraints.push_back({"energy", std::string("u^2 <= ") + budget, expression("u^2"),
                                      decimal_interval::of_decimals(budget, budget)});
    return P;
}

// x' = u from 0, cost -(integral of x), u + x <= 1: x' <= 1 - x keeps
// x(t) <= 1 - exp(-t), which u = 1 - x reaches at every t: -1/e.
control_problem mixed_constraint()
{
    control_problem P = problem("mixed", "u", "-x", "0", interval(-0.5, 1.5), interval(-2.0, 2.0), 1.0, interval(0.0),
                                interval(-0.5, 1.5), -std::exp(-1.0));
    P.path_constraints.push_back(at_least_zero("mixed", "1 - u - x"));
    return P;
}

// x' = a, y' = b with (a, b) in the unit disk, cost -(integral of x + y):
// full speed along (1, 1)/sqrt 2, x + y = sqrt(2) t: -1/sqrt 2.
control_problem disk_of_controls()
{
    control_problem P = problem("disk", "a", "-(x + y)", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 1.0,
                                interval(0.0), interval(-0.5, 1.5), -1.0 / std::sqrt(2.0));
    P.control = "a";
    P.more_controls.push_back({"b", interval(-1.0, 1.0)});
    state_variable y = P.states.front();
    y.name = "y";
    y.dynamics = expression("b");
    P.states.push_back(y);
    P.path_constraints.push_back(at_least_zero("disk", "1 - a^2 - b^2"));
    return P;
}

// x' = u from 0, cost the integral of u^2, x(1) >= 1 at the end: u = 1.
control_problem terminal_constraint()
{
    control_problem P = problem("reach", "u", "u^2", "0", interval(-0.5, 1.5), interval(-2.0, 2.0), 1.0,
                                interval(0.0), interval(-0.5, 1.5), 1.0);
    P.terminal_constraints.push_back(at_least_zero("reach", "x - 1"));
    return P;
}

// x' = u from 0, cost -(integral of x), x <= t/2 with |u| <= 1: x = t/2,
// -1/4. A constraint that reads the time: a slab that read it on the
// whole horizon's clock would hold x below t/2 and pass the optimum.
control_problem rising_wall()
{
    control_problem P = problem("rising", "u", "-x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 1.0,
                                interval(0.0), interval(-0.5, 1.5), -0.25);
    P.path_constraints.push_back(at_least_zero("wall", "t/2 - x"));
    return P;
}

// x' = u, cost the integral of exp(-t/2) (x^2 + u^2) over [0, inf) from 1:
// p x^2 with p^2 + p/2 = 1.
control_problem discounted_lq()
{
    control_problem P = problem("discounted", "u", "x^2 + u^2", "0", interval(-0.5, 1.5), interval(-2.0, 2.0), 1.0,
                                interval(1.0), interval(-0.5, 1.5), (std::sqrt(4.25) - 0.5) / 2.0);
    P.discount = decimal_interval(interval(0.5));
    return P;
}

// The energy problem with a cap on u that is no polynomial: |u| <= 1/2
// (lifted: u = p - q) or cos(u) >= 0.8 (a proxy), each binding: u the cap.
control_problem capped_energy(const char* cap, double optimum)
{
    control_problem P = energy_budget("1", optimum);
    P.path_constraints.push_back(at_least_zero("cap", cap));
    return P;
}

struct known_case {
    control_problem P;
    double tolerance; // of the proved bound below the optimum
    int last_order_in_slabs = 4;
};

} // namespace

TEST(MomentConstraints, ProveClosedFormOptimaFromBelow)
{
    const std::vector<known_case> cases{
        {energy_budget("1", -1.0), 1e-7},
        // A budget that no double is: the proof takes the decimal's enclosure.
        {energy_budget("0.01", -0.1), 1e-7},
        // Order 4 leaves 1.2e-5 and 1.9e-5 here.
        {mixed_constraint(), 1e-4},
        {disk_of_controls(), 1e-4, 3}, // 30 s at order 4 in slabs
        {terminal_constraint(), 1e-7},
        {rising_wall(), 1e-4},
        {discounted_lq(), 1e-8},
        {capped_energy("1/2 - abs(u)", -0.5), 1e-7},
        {capped_energy("cos(u) - 0.8", -std::acos(0.8)), 1e-5}, // 3.8e-6 below at order 4
    };
    // One polynomial, and three slabs of time: each slab's constraints on
    // its own clock, the budget over all of them.
    for (const int pieces : {1, 3})
        for (const known_case& c : cases) {
            if (pieces > 1 && c.P.infinite_horizon()) continue;
            moment_options options;
            options.tolerance = 1e-9;
            options.last_order = pieces > 1 ? c.last_order_in_slabs : 4;
            options.pieces = pieces;
            const moment_result r = solve_moments(c.P, options);
            const double optimum = *c.P.known_optimal_cost;
            const std::string label = c.P.name + " in " + std::to_string(pieces);
            EXPECT_LE(r.proved_bound, optimum) << label;
            EXPECT_GT(r.proved_bound, optimum - c.tolerance * std::max(1.0, std::fabs(optimum)))
                << label << ": " << r.stopped_because;
            for (const moment_round& round : r.history) EXPECT_LE(round.proved_bound, optimum) << label;
        }
}

// From (-1, 0) to (1, 0) in time 1 at cost the integral of u^2 + v^2,
// round the disk x^2 + y^2 < 1/4: (sqrt 3 + pi/6)^2. Orders 1 and 2 both
// prove 4, order 3 proves 4.118: two alike are no sign that the
// hierarchy has converged.
TEST(MomentConstraints, TwoOrdersThatProveAlikeAreNoEstimate)
{
    control_problem P = problem("obstacle", "u", "u^2 + v^2", "0", interval(-1.2, 1.2), interval(-4.0, 4.0), 1.0,
                                interval(-1.0), interval(1.0), std::pow(std::sqrt(3.0) + std::acos(-1.0) / 6.0, 2));
    P.more_controls.push_back({"v", interval(-4.0, 4.0)});
    state_variable y = P.states.front();
    y.name = "y";
    y.dynamics = expression("v");
    y.bounds = decimal_interval(interval(-0.8, 0.8));
    y.initial = y.terminal = decimal_interval(interval(0.0));
    P.states.push_back(y);
    P.path_constraints.push_back(at_least_zero("obstacle", "x^2 + y^2 - 1/4"));
    moment_options options;
    options.last_order = 3;
    const moment_result r = solve_moments(P, options);
    EXPECT_EQ(r.history.size(), 3u) << r.stopped_because;
    EXPECT_GT(r.proved_bound, 4.1);
    EXPECT_LE(r.proved_bound, *P.known_optimal_cost);
}

TEST(MomentConstraints, AnInfiniteHorizonReadsNoTime)
{
    control_problem P = discounted_lq();
    P.running_cost = expression("x^2 + u^2 + t");
    EXPECT_THROW(scaled_problem_at_order(P, 2), std::invalid_argument);
}

// The energy problem with two constraints that every control of the box
// keeps: u^2 <= 5 at every time, and the integral of u^2 at most 5. A
// multiplier -eps of either, beside the solver's, is no sum of squares: a
// sound proof takes it as 0, where one that took it as it is would add
// eps (5 - u^2), or eps (5 - the integral of u^2), which is positive
// wherever the problem is admissible, and pass the optimum. And a proof
// that left out the term -lambda b of the budget that binds would pass it
// by lambda = 1/2.
TEST(MomentProof, AMultiplierCountsOnlyAsASumOfSquares)
{
    control_problem P = energy_budget("1", -1.0);
    P.path_constraints.push_back(at_least_zero("everywhere", "5 - u^2"));
    P.integral_constraints.push_back({"slack", "u^2 <= 5", expression("u^2"), decimal_interval(interval(5.0))});
    const int order = 2;
    const scaled_problem S = scaled_problem_at_order(P, order);
    const moment_program program = moment_relaxation(S, order);
    const eliminated_unknowns E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    const semidefinite_program sdp = semidefinite_form(program, E);
    const sdp_solution solution = solve_with_csdp(sdp);
    ASSERT_TRUE(solution.usable()) << solution.status;
    const polynomial W = dual_polynomial(program, E, sdp, solution);
    const std::vector<symmetric_matrix> gram = gram_per_block(sdp, solution);
    const double optimum = -1.0, proved = prove_by_sos(S, program, W, gram).bound;
    ASSERT_LE(proved, optimum);
    ASSERT_GT(proved, optimum - 1e-7);

    // The blocks in the relaxation's order: the boxes', the path
    // constraint's, then one per budget.
    const std::size_t blocks = program.blocks.size();
    const std::size_t everywhere = blocks - 3, binding = blocks - 2, slack = blocks - 1;
    ASSERT_EQ(program.blocks[everywhere].localizer.degree(), 2);
    ASSERT_EQ(program.blocks[slack].also.size(), 1u);
    const double eps = 1e-2;
    for (const std::size_t b : {everywhere, slack}) {
        // One more multiplier of the constraint, of the basis {1}.
        moment_program forged = program;
        forged.blocks.push_back(program.blocks[b]);
        forged.blocks.back().basis.resize(1);
        std::vector<symmetric_matrix> forged_gram = gram;
        forged_gram.push_back({{-eps}});
        const double sound = prove_by_sos(S, forged, W, forged_gram).bound;
        EXPECT_LE(sound, optimum) << "block " << b;
        EXPECT_GT(sound, optimum - 1e-7) << "block " << b;
        // What taking -eps as it is would prove: the localizers' signs
        // turned, with eps.
        moment_block& turned = forged.blocks.back();
        turned.localizer = polynomial(S.coordinates) - turned.localizer;
        for (localized_part& part : turned.also) part.localizer = polynomial(S.coordinates) - part.localizer;
        forged_gram.back() = {{eps}};
        EXPECT_GT(prove_by_sos(S, forged, W, forged_gram).bound, optimum) << "the forged multiplier of block " << b
                                                                          << " has no effect to catch";
    }
    moment_program no_budget_term = program;
    no_budget_term.blocks[binding].also.clear();
    EXPECT_GT(prove_by_sos(S, no_budget_term, W, gram).bound, optimum + 0.4);
}
