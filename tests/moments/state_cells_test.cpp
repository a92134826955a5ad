// The moment method with W in cells of the state box against problems whose
// optimal cost is known in closed form: every proved bound lies at or below
// the optimum and near it, cells at a kink of the value function beat one
// polynomial, and a proof that leaves a jump of W at a face, or takes a
// cell's residual over less than the cell, is caught.
#include <cmath>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/semidefinite_program.h"
#include "occlp/moments/state_cells.h"

using namespace occlp;

namespace {

// x' = u, |u| <= 1 from x = 0 for a unit of time, the end pushed as far as
// it goes either way: m = -x^2, optimum -1. V(t, x) = -(1 - t + |x|)^2 kinks
// at x = 0 all along; in each half it is a polynomial of degree 2.
control_problem farthest_either_way()
{
    return problem("farthest", "u", "0", "0 - x^2", interval(-2.0, 2.0), interval(-1.0, 1.0), 1.0, interval(0.0),
                   interval(-2.0, 2.0), -1.0);
}

// x' = u from x0 in [-1/2, 1/2], cost -x(1), the integral of u^2 at most
// 1: x(1) <= x0 + 1 by Cauchy-Schwarz, u = 1 from 1/2. The start box
// across the cut: each cell's start measure pays the budget.
control_problem energy_budget()
{
    control_problem P = problem("energy", "u", "0", "-x", interval(-2.0, 2.0), interval(-2.0, 2.0), 1.0,
                                interval(-0.5, 0.5), interval(-2.0, 2.0), -1.5);
    P.integral_constraints.push_back({"energy", "u^2 <= 1", expression("u^2"), decimal_interval(interval(1.0))});
    return P;
}

// x' = u from 0, cost -(integral of x), x <= t/2 with |u| <= 1: x = t/2,
// -1/4; the wall read in each piece's own time and state.
control_problem rising_wall()
{
    control_problem P = problem("rising", "u", "-x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 1.0,
                                interval(0.0), interval(-0.5, 1.5), -0.25);
    P.path_constraints.push_back({"wall", "t/2 - x", expression("t/2 - x")});
    return P;
}

struct known_case {
    control_problem P;
    int cells, slabs;
    int last_order;
    double tolerance; // of the proved bound below the optimum
};

moment_result solved_in_cells(const control_problem& P, int cells, int last_order, int slabs = 1)
{
    moment_options options;
    options.tolerance = 1e-9;
    options.last_order = last_order;
    options.state_cells = cells;
    options.pieces = slabs;
    return solve_moments(P, options);
}

} // namespace

TEST(StateCells, ProveClosedFormOptimaFromBelow)
{
    const std::vector<known_case> cases{
        // Smooth: the cut costs nothing.
        {tanh_steering(), 2, 1, 4, 1e-6},
        // The kink at the cut, the start on it (in both cells' boxes).
        {farthest_either_way(), 2, 1, 2, 1e-6},
        // From one cell to the other, free in time: V = |x| near the path.
        {one_state_minimum_time(), 2, 1, 3, 2e-3},
        // Uneven: three cells, the start in the last.
        {one_state_minimum_time(), 3, 1, 3, 2e-3},
        // In slabs of time too: the end free in the first of three.
        {one_state_minimum_time(), 2, 3, 3, 2e-3},
        {farthest_either_way(), 2, 2, 2, 1e-6},
        // Constraints: a budget, a wall that reads the time.
        {energy_budget(), 2, 1, 3, 1e-6},
        {rising_wall(), 2, 2, 3, 1e-6},
    };
    for (const known_case& c : cases) {
        const moment_result r = solved_in_cells(c.P, c.cells, c.last_order, c.slabs);
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_LE(r.proved_bound, optimum) << c.P.name;
        EXPECT_GT(r.proved_bound, optimum - c.tolerance * std::max(1.0, std::fabs(optimum)))
            << c.P.name << " in " << c.cells << " cells: " << r.stopped_because;
        ASSERT_FALSE(r.history.empty()) << c.P.name;
        for (const moment_round& round : r.history) {
            EXPECT_LE(round.proved_bound, optimum) << c.P.name;
            EXPECT_EQ(round.cells, c.cells) << c.P.name;
            EXPECT_EQ(round.slabs, c.slabs) << c.P.name;
        }
    }
}

TEST(StateCells, CellsAtTheKinkBeatOnePolynomial)
{
    const control_problem P = farthest_either_way();
    moment_options options;
    options.tolerance = 1e-9;
    options.last_order = 2;
    const moment_result one = solve_moments(P, options);
    const moment_result cells = solved_in_cells(P, 2, 2);
    EXPECT_GT(cells.proved_bound, one.proved_bound + 1e-2);
}

namespace {

struct solved_cells {
    cells_program cells;
    std::vector<polynomial> W;
    std::vector<symmetric_matrix> gram;
};

solved_cells solved(const control_problem& P, const std::vector<double>& cuts, int order,
                    const std::vector<double>& slab_cuts)
{
    const scaled_problem S = scaled_problem_at_order(P, order);
    solved_cells out{state_cells_relaxation(S, 0, cuts, order, slab_cuts), {}, {}};
    const moment_program& program = out.cells.program;
    const eliminated_unknowns E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    const semidefinite_program sdp = semidefinite_form(program, E);
    const sdp_solution solution = solve_with_csdp(sdp);
    if (!solution.usable()) throw std::runtime_error(solution.status);
    out.W = cell_functions(out.cells, row_multipliers(program, E, sdp, solution));
    out.gram = gram_per_block(sdp, solution);
    return out;
}

} // namespace

// The minimum-time problem in two cells, cut at xi = 0 (x = 1/2): the
// start x = 1 in the upper cell (eta = 0), the end x = 0 in the lower one
// (eta = 0); in one slab of time, or two with the changes in the first
// (there the cut's own term pays for some of them: the bound must hold,
// the faults are caught in the one slab).
// Each change below leaves the true bound where it was or lowers it; a
// proof that missed a term would rise by about eps:
// - a constant added to one cell's W alone is a jump at the face: +eps on
//   the start's cell, or -eps on the end's, gains eps where the jump is
//   left in (the cost seen from the start up, from the end down);
// - eps (1 - eta^100) on the start's cell: the start up eps, nothing at
//   the face, the running residual down by 100 eps eta^99 f~_eta, which is
//   large only near |eta| = 1: a proof over |eta| <= 0.9 (or over the
//   other cell's part of xi) gains about eps, the true bound falls by
//   about 600 eps.
TEST(StateCellsProof, NoJumpAtTheFaceAndTheWholeCellCount)
{
    const control_problem P = one_state_minimum_time();
    const double optimum = *P.known_optimal_cost;
    for (const std::vector<double>& slab_cuts : {std::vector<double>{-1.0, 1.0}, std::vector<double>{-1.0, 0.5, 1.0}}) {
        const solved_cells s = solved(P, {-1.0, 0.0, 1.0}, 3, slab_cuts);
        const double unperturbed = prove_cells(s.cells, s.W, s.gram).bound;
        const int slabs = s.cells.slab_count();
        ASSERT_LE(unperturbed, optimum) << slabs << " slabs";
        ASSERT_GT(unperturbed, optimum - 2e-3) << slabs << " slabs";

        const int k = s.cells.pieces.front().coordinates;
        const polynomial eta = polynomial::variable(k, 1), one = polynomial::constant(k, interval(1.0));
        const double eps = 1e-2;
        struct perturbation {
            const char* name;
            int cell;
            polynomial g;
            double least; // what the bound keeps at least
        };
        const std::vector<perturbation> perturbations{
            // Where the end may come before the slabs' cut, its face's mass
            // may be 0: a shift of the first slab's W costs up to eps.
            {"+eps on the start's cell", 1, one.scaled(interval(eps)), unperturbed - eps - 1e-9},
            {"-eps on the end's cell", 0, one.scaled(interval(-eps)), unperturbed - eps - 1e-9},
            {"eps (1 - eta^100)", 1, (one - eta.power(100)).scaled(interval(eps)), optimum - 10.0},
        };
        for (const perturbation& p : perturbations) {
            std::vector<polynomial> W = s.W;
            W[s.cells.piece(0, p.cell)] += p.g;
            const double bound = prove_cells(s.cells, W, s.gram).bound;
            EXPECT_LE(bound, optimum) << slabs << " slabs: " << p.name;
            EXPECT_GT(bound, p.least) << slabs << " slabs: " << p.name;
        }
    }
}

// The continuous W* equals its neighbour on every face coefficient by
// coefficient, within the enclosures, whatever the jumps given.
TEST(StateCellsProof, ContinuousAcrossEveryFace)
{
    const scaled_problem S = scaled_problem_at_order(tanh_steering(), 2);
    const cells_program cells = state_cells_relaxation(S, 0, {-1.0, -0.25, 0.5, 1.0}, 2);
    const int k = S.coordinates;
    const polynomial tau = polynomial::variable(k, 0), eta = polynomial::variable(k, 1);
    const std::vector<polynomial> W{tau * eta + eta.power(3), (tau - eta).power(2).scaled(interval(0.1)),
                                    eta.scaled(interval(3.0)) + tau};
    const std::vector<polynomial> continuous = continuous_cells(cells, W);
    for (std::size_t j = 0; j + 1 < W.size(); ++j) {
        const polynomial jump =
            continuous[j].with_fixed(1, interval(1.0)) - continuous[j + 1].with_fixed(1, interval(-1.0));
        for (const auto& [alpha, c] : jump.terms()) EXPECT_TRUE(c.contains(0.0)) << "face " << j;
    }
}

TEST(StateCells, RefinedInTimeNeverBelowOneSlab)
{
    const control_problem P = one_state_minimum_time();
    const moment_result one = solved_in_cells(P, 2, 3);
    const moment_result refined = solved_in_cells(P, 2, 3, 0);
    EXPECT_LE(refined.proved_bound, *P.known_optimal_cost);
    EXPECT_GE(refined.proved_bound, one.proved_bound);
    int most_slabs = 1;
    for (const moment_round& round : refined.history) most_slabs = std::max(most_slabs, round.slabs);
    EXPECT_GT(most_slabs, 1) << refined.stopped_because;
}
