// moment_method: the moment hierarchy of a control problem with time as a
// coordinate. At each order d it builds the moment program
// (moment_relaxation.h), removes its rows (moment_elimination.h), has CSDP
// solve the semidefinite program (csdp_solver.h), recovers the dual
// polynomial W and proves the bound it gives on the problem's own data
// (moment_proof.h). The order rises until the estimated gap (the larger of
// the last order's gain and the SDP's value less the proved bound) is below
// the tolerance, the time runs out, the next program is too large, the
// bound stops rising, or the solver fails; the best proved bound is kept.
// Where the time is bounded, no order's SDP is begun that would end past it
// at this machine's pace: the work of its size (free moments and blocks)
// at the seconds per unit of work that the last order took.
#ifndef OCCLP_MOMENT_METHOD_H
#define OCCLP_MOMENT_METHOD_H

#include <cmath>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "occlp/moments/lifting.h"
#include "occlp/moments/polynomial.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct moment_result;

struct moment_options {
    double tolerance = 1e-6;
    double max_seconds = HUGE_VAL; // no order begins after it, and CSDP is stopped past it
    int first_order = 0;           // 0: the least the data allow
    int last_order = 0;            // 0: as far as the size limit
    // The largest SDP taken: its free moments (CSDP's work grows with their
    // square times the blocks' sizes; 2,000 take CSDP minutes here).
    int most_sdp_variables = 2000;
    // The SDP solver's BLAS threads (0: the free cores, solver_threads.h),
    // and the ranks of a sweep that share the machine (one thread each).
    int solver_threads = 0;
    int sweep_ranks = 1;
    // Whether the progress stream is a terminal: a solve longer than 2 s
    // shows a line there that updates (solver_progress.h).
    bool progress_on_terminal = false;
    // Whether the problem is lifted first (lifting.h); without, the
    // proxies alone stand for the data that are not polynomials.
    bool lift = true;
    // The value function's pieces of time (time_pieces.h): 1 one
    // polynomial; K > 1 K equal slabs; 0 slabs split where the proof is
    // weakest.
    int pieces = 1;
    // The value function's cells of the state box (state_cells.h): 0 or 1
    // one polynomial; K > 1 the scaled coordinate of the state named
    // `cell_state` (empty: the first) in K equal cells, within the slabs of
    // time that `pieces` gives (0: doubled where that gains more per
    // second than raising the order).
    int state_cells = 1;
    std::string cell_state;
    // Asked at most once, where the time alone would end the rounds: the
    // seconds they may go on for after all (0: none). It sees the best
    // round so far (W and the bound before the least cost's); a run seeks
    // its upper bound there and gives the rounds what that leaves.
    std::function<double(const moment_result&)> more_time;
    // Asked at most once by slabs of time, with the best round so far:
    // where more time was given, where their rounds would end by their own
    // rules (the time and a stop aside), or without a time limit where a
    // round would take longer than all before it. The times, in the problem's
    // time, where the best path known changes regime (path_events.h): the
    // slabs try cuts there and go on. A run seeks its upper bound there if
    // it has not yet; empty where none is known or the bracket is within
    // the tolerance.
    std::function<std::vector<double>(const moment_result&)> path_events;
};

// One order.
struct moment_round {
    int order = 0;
    int slabs = 1; // of time, each its own W
    int cells = 1; // of the state box, each its own W
    int sdp_variables = 0, blocks = 0, largest_block = 0;
    std::string solver_status;
    double sdp_value = NAN;
    double proved_bound = -HUGE_VAL;
    // The proof's parts: the start term (min W(0, .)), the running term
    // (T min r) and the terminal term (min (m - W(T, .))).
    double start_term = NAN, running_term = NAN, terminal_term = NAN;
    double sdp_seconds = 0.0, proof_seconds = 0.0;
    // Where proxies stand in for data that are not polynomials: their
    // largest proved error, and what it cost the bound (the bound the same
    // W proves for the proxies' problem, less the one proved for the true
    // data). NaN where there are none.
    double proxy_error = NAN, proxy_cost = NAN;
};

// What a run found of the problem's admissible trajectories.
enum class feasibility {
    not_refuted,         // the run sought a bound
    reported_infeasible, // CSDP, or the elimination of the rows, finds none: not proved
    proved_infeasible,   // a ray of the SDP, checked in interval arithmetic, shows there is none
};

struct moment_result {
    // The larger of the hierarchy's and the data's bound, -inf where neither
    // is finite.
    double proved_bound = -HUGE_VAL;
    double hierarchy_bound = -HUGE_VAL; // the best of the orders
    double least_cost_bound = -HUGE_VAL; // T min l + min m (least_cost_bound.h)
    bool bound_is_least_cost() const { return least_cost_bound > hierarchy_bound; }
    feasibility feasible = feasibility::not_refuted;
    std::string infeasible_because; // in words, where feasible says none
    int best_order = 0;
    std::vector<moment_round> history;
    std::string stopped_because;
    // The last estimate of the gap; whether the orders stopped on it, which
    // only an upper bound can confirm; and the tolerance they were given.
    double estimated_gap = HUGE_VAL;
    bool stopped_by_estimate = false;
    double tolerance = 0.0;
    // Where W is in cells of the state box: the state cut, the cuts
    // c_0 = -1 < ... < c_J = 1 in its scaled coordinate and each piece's W
    // (cell j of slab k at k J + j, slab_cuts then the slabs' and
    // slab_functions empty) in the cell's own coordinate in [-1, 1]
    // (state_cells.h); empty for one polynomial.
    int cell_state = -1;
    std::vector<double> cell_cuts;
    std::vector<polynomial> cell_functions;
    // What was lifted (lifting.h), a line each; the hierarchy solved the
    // lifted problem.
    std::vector<std::string> liftings;
    // The best order's W in the scaled coordinates (tau, xi, upsilon) of the
    // lifted problem, and the scaling: t = T (tau + 1) / 2, x_k = centre_k +
    // half_width_k xi_k for the lifted states x_k, which `lifted_states`
    // computes from the problem's.
    polynomial value_function;
    double horizon = 1.0;
    std::vector<double> centre, half_width;
    std::vector<lifted_state> lifted_states;
    // Where W is in pieces of time: the cuts s_0 = -1 < ... < s_K = 1 in
    // tau and each slab's W_k in its own time tau_k in [-1, 1]
    // (time_pieces.h), with each slab's proved running term (its measure's
    // mass times the least residual, in the cost's units: what the slab
    // costs the bound); empty for one polynomial.
    std::vector<double> slab_cuts;
    std::vector<polynomial> slab_functions;
    std::vector<double> slab_running_terms;
};

// The problem is lifted first (lifting.h) and its lifted form solved.
// Throws std::invalid_argument for data that are not polynomials (naming
// the part), for a program whose numbers are beyond CSDP's reach
// (solver_reach.h) and for what control_problem::check refuses. A problem
// found infeasible returns with `feasible` saying how.
moment_result solve_moments(const control_problem& P, const moment_options& options, std::ostream* progress = nullptr);

// Why the moment method cannot take the problem (a part of its data of
// several variables that is not a polynomial, one not smooth over its
// bounds, data beyond the solver's reach), in the words solve_moments
// would throw; empty where it takes it.
std::string moment_method_refusal(const control_problem& P);

// Whether the moment method takes some of the problem's data (after its
// exact lifts) through proxies: polynomials within a proved error, the
// error shrinking only with the order.
bool moment_data_need_proxies(const control_problem& P);

// W at (t, x), x the problem's own states in its units (mapped to the lifted
// ones), in doubles (for pictures and guidance).
double value_at(const moment_result& result, double t, const std::vector<double>& x);

} // namespace occlp

#endif
