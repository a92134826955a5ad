/*
 * Computes a proved lower bound of a control problem's cost from semidefinite relaxations of
 * rising order. The problem is lifted, then either handed to the solvers by time pieces or state
 * cells, or taken through a loop that scales it, solves one order and keeps the best bound, until
 * a limit, a bound that no longer rises or a small estimated gap ends it. Each order's dual
 * solution gives a polynomial W, and the bound reported is the one proved from W, not the solver's
 * value. The result keeps the centres, half widths and cuts needed to evaluate W later at a point
 * of the original problem.
 */
#include "occlp/moments/moment_method.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <ostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "occlp/certificate/least_cost_bound.h"
#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/program_round.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/sdp_pace.h"
#include "occlp/moments/semidefinite_program.h"
#include "occlp/moments/solver_progress.h"
#include "occlp/moments/state_cells.h"
#include "occlp/moments/time_pieces.h"

namespace occlp {

namespace {

using clock_type = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so limits measured with it hold.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The remaining gap that the last orders suggest: the proof's slack below
// the SDP's value, and the last gain extrapolated at the rate of the two
// last (the hierarchy converges about geometrically).
double estimated_gap(const std::vector<moment_round>& history)
{
    const moment_round& last = history.back();
    // A proved bound above the SDP's value counts as no slack, not as a negative one.
    double estimate = std::max(0.0, last.sdp_value - last.proved_bound);
    const std::size_t n = history.size();
    // One gain says nothing of the next: the obstacle's orders 1 and 2 both
    // prove 4, and order 4 proves 4.58.
    if (n < 3) return HUGE_VAL;
    const double gain = last.proved_bound - history[n - 2].proved_bound;
    double tail = std::fabs(gain);
    if (n >= 3) {
        const double before = history[n - 2].proved_bound - history[n - 3].proved_bound;
        const double rate = before > 0.0 ? gain / before : 1.0;
        // Gains of 1 and then 0.25 have the rate 0.25, so all later gains sum to 0.25 * 0.25 /
        // 0.75, about 0.083. At other rates, or where the gain before was not positive, the size
        // of the last gain stands as the tail.
        if (rate > 0.0 && rate < 0.5) tail = gain * rate / (1.0 - rate);
    }
    return std::max(estimate, tail);
}

// What one order came to. The flag solved is set only after the proof; an early return leaves it
// false, and the other flags and the solver's status tell why. W has a meaning only where solved
// is true.
struct order_outcome {
    moment_round round;
    polynomial W;
    bool solved = false;
    bool too_large = false;
    double work = 0.0;                 // of its SDP
    double predicted_seconds = NAN;    // where it was not begun: what it would take
    bool would_overrun = false;
    feasibility feasible = feasibility::not_refuted;
    bool rows_inconsistent = false;
};

order_outcome solve_order(const scaled_problem& S, int order, const moment_options& options, double seconds_left,
                          const sdp_pace& pace, std::ostream* progress)
{
    order_outcome out;
    moment_round& round = out.round;
    round.order = order;
    const auto start = clock_type::now();
    const moment_program program = moment_relaxation(S, order);
    eliminated_unknowns E;
    try {
        // The equalities must be solved before the semidefinite form is built, since its variables
        // are the unknowns left free. Inconsistent rows end the order here, as a report of
        // infeasibility and not a proof, because the elimination works in floating point.
        E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    } catch (const inconsistent_rows& error) {
        round.solver_status = error.what();
        out.feasible = feasibility::reported_infeasible;
        out.rows_inconsistent = true;
        return out;
    }
    const semidefinite_program sdp = semidefinite_form(program, E);
    round.sdp_variables = sdp.variables;
    round.blocks = static_cast<int>(sdp.block_sizes.size());
    for (const int s : sdp.block_sizes) round.largest_block = std::max(round.largest_block, s);
    // The size is tested before the time, so a program over the limit is refused whatever the pace
    // predicts.
    if (sdp.variables > options.most_sdp_variables) {
        out.too_large = true;
        return out;
    }
    out.work = sdp_work(sdp);
    out.predicted_seconds = pace.predicted(out.work);
    // Without a finite time limit no order is refused for its length. A prediction of NaN compares
    // false and lets the order run too.
    if (std::isfinite(options.max_seconds) && out.predicted_seconds > seconds_left) {
        out.would_overrun = true;
        return out;
    }
    csdp_settings settings;
    // Building the program and eliminating its rows have used part of the time, so the solver gets
    // what remains.
    settings.seconds = seconds_left - seconds_since(start);
    settings.threads = options.solver_threads;
    settings.sweep_ranks = options.sweep_ranks;
    std::optional<progress_line> line;
    if (progress) {
        line.emplace(*progress, options.progress_on_terminal, order, settings.seconds);
        // The observer holds a reference to line, which therefore has to outlive the solve; it is
        // reset just after, before anything else is printed.
        settings.observer = [&line](const sdp_iterate& at) { line->show(at); };
    }
    const sdp_solution solution = solve_with_csdp(sdp, settings);
    line.reset();
    round.solver_status = solution.status;
    // Counted from the start of the order, so it includes building and eliminating as well as the
    // solver's run.
    round.sdp_seconds = seconds_since(start);
    if (solution.says_infeasible()) {
        // The solver's word alone proves nothing: proves_infeasible has to confirm it. Where it
        // does not, code 2 is passed on as a mere report, and any other code leaves the problem
        // not refuted.
        if (proves_infeasible(S, order, E, solution)) out.feasible = feasibility::proved_infeasible;
        else if (solution.code == 2) out.feasible = feasibility::reported_infeasible;
    }
    if (!solution.usable()) return out;
    round.sdp_value = solution.value;

    const auto proof_start = clock_type::now();
    out.W = dual_polynomial(program, E, sdp, solution);
    const std::vector<symmetric_matrix> gram = gram_per_block(sdp, solution);
    // W and the Gram matrices come from the solver in floating point; the bound kept is the one
    // that prove_by_sos derives from them, and the solver's value is kept beside it for the
    // estimate of the gap.
    const proof_terms proof = prove_by_sos(S, program, out.W, gram);
    round.proved_bound = proof.bound;
    round.running_term = proof.terms[occupation_measure].inf();
    round.terminal_term = proof.terms[terminal_measure].inf();
    round.start_term = proof.terms[initial_measure].inf();
    if (S.proxy_error > 0.0) {
        round.proxy_error = S.proxy_error;
        // The same W and Gram matrices are proved again for the midpoint problem, so the
        // difference is what the proxies' error takes from the bound, without a second solve.
        round.proxy_cost = prove_by_sos(midpoint_problem(S), program, out.W, gram).bound - proof.bound;
    }
    round.proof_seconds = seconds_since(proof_start);
    out.solved = true;
    return out;
}

// Why the problem is said to have no admissible trajectory, and whether
// that is proved.
std::string infeasibility_text(const order_outcome& outcome)
{
    // Expects an outcome whose feasibility is not not_refuted: the last text is given for whatever
    // the first two tests leave. The proved case comes first, so that a proof is not worded as a
    // report.
    const std::string order = std::to_string(outcome.round.order);
    if (outcome.feasible == feasibility::proved_infeasible)
        return "the problem is infeasible, proved: a ray of the semidefinite program of order " + order +
               ", checked in interval arithmetic, shows that no trajectory stays in the boxes and meets the ends";
    if (outcome.rows_inconsistent)
        return "the problem is infeasible as the moment rows of order " + order +
               " compute it (not proved): no measures satisfy them, as where dynamics that the control does not "
               "change cannot reach a fixed end";
    return "the SDP solver reports the problem infeasible (not proved): CSDP finds no moments of order " + order +
           " that satisfy the program (a fixed end out of reach, a final time too short?)";
}

void report_round(std::ostream& out, const moment_round& r)
{
    out << "occlp: order " << r.order << ": SDP of " << r.sdp_variables << " moments, blocks up to "
        << r.largest_block;
    // A NaN value marks an order that ended without a usable solution, so only the status and the
    // time are printed.
    if (std::isnan(r.sdp_value)) {
        out << ": " << r.solver_status << " after " << std::setprecision(3) << r.sdp_seconds << " s\n";
        return;
    }
    // Precision stays set on a stream until changed, so it is switched for each number: 12 digits
    // for values and bounds, 3 for times.
    out << std::setprecision(12) << ", value " << r.sdp_value << " in " << std::setprecision(3) << r.sdp_seconds
        << " s; proved " << std::setprecision(12) << r.proved_bound << " in " << std::setprecision(3)
        << r.proof_seconds << " s";
    if (!std::isnan(r.proxy_cost))
        out << std::setprecision(3) << " (proxies within " << r.proxy_error << ", costing " << r.proxy_cost << ")";
    out << '\n';
}

} // namespace

moment_result solve_moments(const control_problem& original, const moment_options& options, std::ostream* progress)
{
    original.check();
    // From here on P is the lifted problem, and orders, centres and half widths refer to its
    // states. The original is used again only for the least cost bound.
    const lifted_problem lifted = options.lift ? lift(original) : lifted_problem{original, {}, {}};
    const control_problem& P = lifted.problem;
    moment_result result;
    result.liftings = lifted.liftings;
    result.lifted_states = lifted.states;
    if (progress)
        for (const std::string& line : lifted.liftings) *progress << "occlp: lifted: " << line << '\n';
    result.tolerance = options.tolerance;
    result.horizon = P.horizon;
    // These map a state to [-1, 1] in value_at: bounds [0, 4] give centre 2 and half width 2, so x
    // = 3 becomes 0.5.
    for (const state_variable& x : P.states) {
        result.centre.push_back(x.bounds.mid());
        result.half_width.push_back((x.bounds.sup() - x.bounds.inf()) / 2);
    }
    // An order of 0 or less means that none was asked for: the loop then starts at 1, or has no
    // highest order.
    if (options.first_order > 0 && options.last_order > 0 && options.first_order > options.last_order)
        throw std::invalid_argument("the least order asked for, " + std::to_string(options.first_order) +
                                    ", is above the highest, " + std::to_string(options.last_order));
    const bool cells = options.state_cells > 1;
    if (cells || options.pieces != 1) {
        if (P.infinite_horizon())
            throw std::invalid_argument(std::string(cells ? "cells of the state" : "pieces of time") +
                                        " do not take an infinite horizon; the moment method with one polynomial "
                                        "does (--method moments)");
        // Cells take precedence where both are asked for; options goes along, so that solver sees
        // the number of pieces too.
        if (cells) solve_state_cells(P, options, result, progress);
        else solve_time_pieces(P, options, result, progress);
        result.least_cost_bound = least_cost_bound(original);
        result.proved_bound = std::max(result.hierarchy_bound, result.least_cost_bound);
        return result;
    }
    round_clock clock(options);
    sdp_pace pace;
    for (int order = std::max(1, options.first_order);; ++order) {
        if (options.last_order > 0 && order > options.last_order) {
            result.stopped_because = "the last order asked for was solved";
            break;
        }
        if (std::string why = clock.why_no_next_round(result); !why.empty()) {
            result.stopped_because = std::move(why);
            break;
        }
        const double left = clock.seconds_left();
        std::optional<scaled_problem> S;
        try {
            S = scaled_problem_at_order(P, order);
        } catch (const order_too_low&) {
            // An order too low for the data is skipped without a round in the history; from order
            // 30 on the exception goes to the caller, which keeps the search from running on
            // without end.
            if (order < 30) continue;
            throw;
        }
        if (least_order(*S) > order) continue;
        if (const std::string why = beyond_the_solver(*S); !why.empty()) {
            // With no order solved there is no result to give, so the reason is thrown; after at
            // least one round it only ends the loop and the bounds found stand.
            if (result.history.empty()) throw std::invalid_argument(why);
            result.stopped_because = "the program of order " + std::to_string(order) + ": " + why;
            break;
        }
        order_outcome outcome = solve_order(*S, order, options, left, pace, progress);
        // The clock is asked for more time only when the order would overrun. If it refuses, the
        // next test stops the loop.
        if (outcome.would_overrun && clock.lengthened(result)) {
            --order; // the same order again, in the time given
            continue;
        }
        if (outcome.would_overrun) {
            std::ostringstream why;
            why.precision(3);
            why << "the program of order " << order << " (" << outcome.round.sdp_variables
                << " free moments) would take about " << outcome.predicted_seconds
                << " s at this machine's pace, more than the " << left << " s left";
            result.stopped_because = why.str();
            break;
        }
        if (outcome.too_large) {
            result.stopped_because = "the program of order " + std::to_string(order) + " has " +
                                     std::to_string(outcome.round.sdp_variables) + " free moments, more than " +
                                     std::to_string(options.most_sdp_variables);
            break;
        }
        // Orders refused for their size or time have left the loop above, so the history has only
        // those that were begun, failed ones included.
        result.history.push_back(outcome.round);
        pace.measured(outcome.work, outcome.round.sdp_seconds + outcome.round.proof_seconds);
        if (progress) report_round(*progress, outcome.round);
        if (outcome.feasible != feasibility::not_refuted) {
            result.feasible = outcome.feasible;
            result.infeasible_because = infeasibility_text(outcome);
        }
        if (!outcome.solved) {
            result.stopped_because = "at order " + std::to_string(order) + ": " + outcome.round.solver_status;
            break;
        }
        const double bound = outcome.round.proved_bound;
        // A bound that does not rise leaves the earlier best order and its W in place, so
        // hierarchy_bound and value_function stay a matching pair.
        const bool rose = bound > result.hierarchy_bound;
        if (rose) {
            result.hierarchy_bound = bound;
            result.best_order = order;
            result.value_function = outcome.W;
        }
        if (result.history.size() >= 2 && !rose) {
            result.stopped_because = "the proved bound stopped rising: the solver's accuracy limits it";
            break;
        }
        result.estimated_gap = estimated_gap(result.history);
        if (result.estimated_gap <= options.tolerance) {
            result.stopped_because = "the estimated gap is below the tolerance";
            result.stopped_by_estimate = true;
            break;
        }
    }
    result.least_cost_bound = least_cost_bound(original);
    // Both numbers are lower bounds of the same cost, so the larger one holds as well.
    result.proved_bound = std::max(result.hierarchy_bound, result.least_cost_bound);
    return result;
}

// An empty string means that the method takes the problem. The first order that can be scaled
// decides; orders too low for the proxies are passed over, and an invalid argument gives its
// message as the reason. Nothing is solved here.
std::string moment_method_refusal(const control_problem& original)
{
    const control_problem P = lift(original).problem;
    for (int order = 1; order <= 30; ++order) {
        try {
            const scaled_problem S = scaled_problem_at_order(P, order);
            return beyond_the_solver(S);
        } catch (const order_too_low&) {
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
    }
    return "no order up to 30 leaves room for the proxies of the data";
}

// Answered at the first order that can be scaled. Data that cannot be scaled at all give false, so
// false does not mean that the method takes the problem.
bool moment_data_need_proxies(const control_problem& original)
{
    const control_problem P = lift(original).problem;
    for (int order = 1; order <= 30; ++order) {
        try {
            return scaled_problem_at_order(P, order).proxy_error > 0.0;
        } catch (const order_too_low&) {
        } catch (const std::invalid_argument&) {
            return false;
        }
    }
    return false;
}

double value_at(const moment_result& result, double t, const std::vector<double>& x)
{
    // Time 0 goes to -1 and the horizon to 1, the scale in which slab_cuts are given.
    const double tau = 2.0 * t / result.horizon - 1.0;
    const polynomial* W = &result.value_function;
    double tau_in_piece = tau;
    std::size_t slab = 0;
    const std::vector<double>& cuts = result.slab_cuts;
    // With fewer than two cuts the loop does not run and the single value_function serves. The
    // last slab takes whatever lies beyond its end, as rounding may put tau there.
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        if (tau <= cuts[k + 1] || k + 2 == cuts.size()) {
            slab = k;
            if (result.cell_state < 0) W = &result.slab_functions[k];
            // Each slab has its own time from -1 to 1: with cuts -1, 0 and 1, tau = 0.5 lies in
            // slab 1 and becomes (1 - 0 - 1) / 1 = 0.
            tau_in_piece = (2.0 * tau - cuts[k] - cuts[k + 1]) / (cuts[k + 1] - cuts[k]);
            break;
        }
    // Sized by the function chosen so far, before a cell's own is picked below, so value_function
    // must have as many variables as the cell functions.
    std::vector<interval> z(W->variables(), interval(0.0));
    z[0] = interval(tau_in_piece);
    // The centres are those of the lifted states, so x has to be lifted before it is scaled.
    const std::vector<double> y = result.lifted_states.empty() ? x : lifted_point(result.lifted_states, x);
    for (std::size_t k = 0; k < y.size(); ++k) z[k + 1] = interval((y[k] - result.centre[k]) / result.half_width[k]);
    const std::vector<double>& faces = result.cell_cuts;
    if (result.cell_state >= 0) {
        const double xi = z[result.cell_state + 1].mid();
        for (std::size_t j = 0; j + 1 < faces.size(); ++j)
            if (xi <= faces[j + 1] || j + 2 == faces.size()) {
                // The functions are stored slab by slab: with three faces, so two cells, cell 1 of
                // slab 1 is at 1 * 2 + 1 = 3. The state is then rescaled to [-1, 1] within its
                // cell.
                W = &result.cell_functions[slab * (faces.size() - 1) + j];
                z[result.cell_state + 1] = interval((2.0 * xi - faces[j] - faces[j + 1]) / (faces[j + 1] - faces[j]));
                break;
            }
    }
    // The box is a single point, so the range is the value up to rounding, and its midpoint is
    // returned for guidance, not as a bound.
    return W->range_over(z).mid();
}

} // namespace occlp
