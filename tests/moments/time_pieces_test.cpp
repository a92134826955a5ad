// The moment method with W in slabs of time against problems whose optimal
// cost is known in closed form: every proved bound lies at or below the
// optimum and near it, and a proof that forgets a face between slabs, gets
// its sign wrong, or takes a slab's residual over less than the slab, is
// caught.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_report.h"
#include "occlp/moments/semidefinite_program.h"
#include "occlp/moments/time_pieces.h"
#include "occlp/problem/stop_request.h"

using namespace occlp;

namespace {

struct known_case {
    control_problem P;
    int pieces;
    double tolerance; // of the proved bound below the optimum
};

std::vector<known_case> known_cases()
{
    return {
        {tanh_steering(), 3, 1e-8},
        // Bang-bang to the origin, then rest: x = 1 - t on [0, 1], the kink
        // at the cut of two slabs.
        {problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 / 3.0),
         2, 1e-7},
        // The double integrator to rest at (1, 0): u = 6 - 12 t, cost 12.
        {position_and_rate("double_integrator", "y", "u^2", "0", interval(-0.5, 1.5), interval(-0.5, 2.0),
                           interval(-20.0, 20.0), 1.0, interval(0.0), interval(0.0), interval(1.0), interval(0.0),
                           12.0),
         2, 1e-6},
        // Non-autonomous: x' = t u from 0 to 1, cost u^2: u = 3 t, cost 3;
        // each slab reads t through its own scaling.
        {problem("time_varying", "t*u", "u^2", "0", interval(-0.5, 1.5), interval(-5.0, 5.0), 1.0, interval(0.0),
                 interval(1.0), 3.0),
         3, 1e-7},
        // The end in the first of three slabs, free in time.
        {one_state_minimum_time(), 3, 1e-3},
        // A terminal cost that reads the final time, which is free: 2 T + T
        // with T >= 1, so 3 at T = 1. An end in the first slab is charged
        // at the first slab's time (read in the whole horizon's, 4).
        {[] {
             control_problem P = problem("time_at_the_end", "u", "2", "t", interval(-2.0, 2.0), interval(-1.0, 1.0),
                                         4.0, interval(0.0), interval(1.0), 3.0);
             P.earliest_end = 1.0;
             return P;
         }(),
         2, 1e-6},
    };
}

} // namespace

TEST(TimePieces, ProveClosedFormOptimaFromBelow)
{
    for (const known_case& c : known_cases()) {
        moment_options options;
        options.tolerance = 1e-9;
        options.last_order = 5;
        options.pieces = c.pieces;
        const moment_result r = solve_moments(c.P, options);
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_LE(r.proved_bound, optimum) << c.P.name;
        EXPECT_GT(r.proved_bound, optimum - c.tolerance * std::max(1.0, optimum)) << c.P.name << ": "
                                                                                  << r.stopped_because;
        ASSERT_FALSE(r.history.empty()) << c.P.name;
        for (const moment_round& round : r.history) {
            EXPECT_LE(round.proved_bound, optimum) << c.P.name;
            EXPECT_EQ(round.slabs, c.pieces) << c.P.name;
        }
    }
}

TEST(TimePieces, RefinedFromOneSlabNeverBelowOne)
{
    const control_problem P = problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0,
                                      interval(1.0), interval(-0.5, 1.5), 1.0 / 3.0);
    moment_options options;
    options.tolerance = 1e-9;
    options.last_order = 4;
    const moment_result one = solve_moments(P, options);
    options.pieces = 0;
    const moment_result refined = solve_moments(P, options);
    EXPECT_LE(refined.proved_bound, 1.0 / 3.0);
    EXPECT_GE(refined.proved_bound, one.proved_bound);
    EXPECT_GT(refined.history.back().slabs, 1);
}

namespace {

struct solved_pieces {
    pieces_program pieces;
    std::vector<polynomial> W;
    std::vector<symmetric_matrix> gram;
};

solved_pieces solved(const control_problem& P, const std::vector<double>& cuts, int order)
{
    const scaled_problem S = scaled_problem_at_order(P, order);
    solved_pieces out{time_pieces_relaxation(S, cuts, order), {}, {}};
    const moment_program& program = out.pieces.program;
    const eliminated_unknowns E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    const semidefinite_program sdp = semidefinite_form(program, E);
    const sdp_solution solution = solve_with_csdp(sdp);
    if (!solution.usable()) throw std::runtime_error(solution.status);
    out.W = slab_functions(out.pieces, row_multipliers(program, E, sdp, solution));
    out.gram = gram_per_block(sdp, solution);
    return out;
}

// A change of one slab's W.
struct perturbation {
    const char* name;
    int slab;
    polynomial g; // of tau_k
};

// Each change below leaves the true bound where it was or lowers it; a
// proof that missed a term would rise by about eps or more:
// - a constant added to W_1 or W_2 moves the start (or the terminal) term
//   one way and the face the other: a proof without the face, or with its
//   sign turned (charging only W_(k+1) above W_k), gains eps;
// - eps (1 - tau_k) on a slab: its start side up 2 eps, its running term
//   down 2 eps; a proof that skipped the running term of that slab gains;
// - -eps tau_k^61 / 61 on a slab: its ends gain 2 eps / 61, its running term
//   loses 2 eps at tau_k = +-1 alone: a proof that took the residual over
//   |tau_k| <= 0.9, or over another slab's times, gains about 0.03 eps.
std::vector<perturbation> perturbations(int variables)
{
    const polynomial tau = polynomial::variable(variables, 0), one = polynomial::constant(variables, interval(1.0));
    const double eps = 1e-2;
    std::vector<perturbation> list;
    for (int slab : {0, 1}) {
        list.push_back({"+eps", slab, one.scaled(interval(eps))});
        list.push_back({"-eps", slab, one.scaled(interval(-eps))});
        list.push_back({"eps (1 - tau)", slab, (one - tau).scaled(interval(eps))});
        list.push_back({"-eps tau^61 / 61", slab, tau.power(61).scaled(interval(-eps / 61))});
    }
    return list;
}

} // namespace

TEST(TimePiecesProof, EveryFaceAndTheWholeSlabCount)
{
    struct proof_case {
        control_problem P;
        std::vector<double> cuts;
        int order;
        double close; // the unperturbed proof within this of the optimum
    };
    const std::vector<proof_case> cases{
        {tanh_steering(), {-1.0, 0.0, 1.0}, 3, 1e-8},
        // Uneven slabs; the second holds the end, which is free in time.
        {one_state_minimum_time(), {-1.0, -0.25, 1.0}, 3, 2e-3},
    };
    for (const proof_case& c : cases) {
        const solved_pieces s = solved(c.P, c.cuts, c.order);
        const double optimum = *c.P.known_optimal_cost;
        const double unperturbed = prove_pieces(s.pieces, s.W, s.gram).bound;
        ASSERT_LE(unperturbed, optimum) << c.P.name;
        ASSERT_GT(unperturbed, optimum - c.close) << c.P.name;
        for (const perturbation& p : perturbations(s.pieces.program.measures.front().free.size())) {
            std::vector<polynomial> W = s.W;
            W[p.slab] += p.g;
            const double bound = prove_pieces(s.pieces, W, s.gram).bound;
            EXPECT_LE(bound, optimum) << c.P.name << ", slab " << p.slab << ": " << p.name;
            EXPECT_GT(bound, optimum - 0.1) << c.P.name << ", slab " << p.slab << ": " << p.name;
        }
    }
}

// The face's term is W_(k+1)(-1, .) - W_k(1, .) at its least over X,
// against its closed form for W_1 = tau_1 and W_2 = xi^2 + tau_2: xi^2 - 2,
// least -2 at xi = 0 (the other sign, or the other ends of the slabs, give
// 0 or more).
TEST(TimePiecesProof, FaceTermAgainstItsClosedForm)
{
    const scaled_problem S = scaled_problem_at_order(tanh_steering(), 2);
    const pieces_program pieces = time_pieces_relaxation(S, {-1.0, 0.0, 1.0}, 2);
    const int k = S.coordinates;
    const polynomial xi = polynomial::variable(k, S.state(0)), tau = polynomial::variable(k, S.time());
    const std::vector<polynomial> residual = piece_residuals(pieces, {tau, xi * xi + tau});
    const int face = pieces.face.front();
    EXPECT_EQ(least_over(residual[face], pieces.program.measures[face].box), -2.0);
}

// A stop asked for (Ctrl-C in Python) ends every variant before its next
// round, as the time limit does: one polynomial, slabs refined, cells.
TEST(TimePieces, AStopAskedForEndsEveryVariantBeforeItsNextRound)
{
    for (const auto& [pieces, cells] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{1, 2}}) {
        moment_options options;
        options.pieces = pieces;
        options.state_cells = cells;
        request_stop();
        const moment_result r = solve_moments(tanh_steering(), options);
        clear_stop_request();
        EXPECT_TRUE(r.history.empty()) << pieces << " pieces, " << cells << " cells";
        EXPECT_EQ(r.stopped_because, "a stop was asked for") << pieces << " pieces, " << cells << " cells";
    }
}

// Where the time alone ends the rounds, each variant asks once for more
// (a run seeks its upper bound there) and goes on in what it is given, or
// stops where it is given none.
TEST(TimePieces, TheTimeGivenBackIsUsedOnceByEveryVariant)
{
    for (const auto& [pieces, cells] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{1, 2}}) {
        for (const double given : {0.0, 60.0}) {
            moment_options options;
            options.pieces = pieces;
            options.state_cells = cells;
            options.max_seconds = 0.0;
            int asked = 0;
            options.more_time = [&](const moment_result&) {
                ++asked;
                return given;
            };
            const moment_result r = solve_moments(tanh_steering(), options);
            const std::string variant = std::to_string(pieces) + " pieces, " + std::to_string(cells) + " cells, " +
                                        std::to_string(given) + " s given";
            EXPECT_EQ(asked, 1) << variant;
            if (given == 0.0) {
                EXPECT_TRUE(r.history.empty()) << variant;
                EXPECT_EQ(r.stopped_because, "the time limit passed") << variant;
            } else {
                EXPECT_NEAR(r.proved_bound, std::tanh(1.0), 1e-6) << variant;
                EXPECT_LE(r.proved_bound, std::tanh(1.0)) << variant;
            }
        }
    }
}

// Slabs solve one order in many rounds: the report describes the round that
// proved the bound, not a later one of the same order that the time limit
// stopped.
TEST(TimePieces, TheReportDescribesTheRoundThatProvedTheBound)
{
    moment_result result;
    result.best_order = 4;
    result.hierarchy_bound = result.proved_bound = 1.5;
    moment_round proved;
    proved.order = 4;
    proved.slabs = 6;
    proved.sdp_value = 1.75;
    proved.sdp_variables = 2259;
    proved.proved_bound = 1.5;
    moment_round stopped;
    stopped.order = 4;
    stopped.slabs = 8;
    stopped.sdp_variables = 3027;
    stopped.solver_status = "the time limit passed";
    result.history = {proved, stopped};
    std::ostringstream report;
    write_moment_report(report, tanh_steering(), result, "the time limit passed");
    EXPECT_NE(report.str().find("value of the semidefinite program (not proved): 1.75\n"), std::string::npos)
        << report.str();
    EXPECT_NE(report.str().find("free moments: 2259,"), std::string::npos) << report.str();
}

// Bryson and Denham's problem (x <= 1/10) has its junctions at 0.3 and
// 0.7, where the value function has a kink in time. Given a path's events
// 0.004 off them, the slabs' cuts move onto them and prove far more at
// order 3 than slabs halved alone do.
TEST(TimePieces, CutsMoveOntoTheKinksNearAPathsEvents)
{
    const control_problem P =
        position_and_rate("bryson_denham", "v", "u^2/2", "0", interval(-0.1, 0.1), interval(-1.5, 1.5),
                          interval(-8.0, 8.0), 1.0, interval(0.0), interval(1.0), interval(0.0), interval(-1.0),
                          40.0 / 9.0);
    moment_options options;
    options.tolerance = 1e-9;
    options.pieces = 0;
    options.first_order = options.last_order = 3;
    // Programs of 6 slabs at most, so that both runs end by their size, not
    // by a time limit a loaded machine would reach sooner.
    options.most_sdp_variables = 250;
    const moment_result halved = solve_moments(P, options);
    int asked = 0;
    options.path_events = [&asked](const moment_result&) {
        ++asked;
        return std::vector<double>{0.296, 0.704};
    };
    const moment_result on_events = solve_moments(P, options);
    EXPECT_EQ(asked, 1);
    EXPECT_LE(on_events.proved_bound, 40.0 / 9.0);
    EXPECT_GT(on_events.proved_bound, 40.0 / 9.0 - 1e-6) << on_events.stopped_because;
    EXPECT_GT(on_events.proved_bound, halved.proved_bound + 1e-5);
    for (const double junction : {0.3, 0.7}) {
        const double tau = -1.0 + 2.0 * junction;
        EXPECT_TRUE(std::any_of(on_events.slab_cuts.begin(), on_events.slab_cuts.end(),
                                [tau](double cut) { return std::abs(cut - tau) < 2e-3; }))
            << junction;
    }
}
