#include "occlp/cells/adaptive_relaxation.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "occlp/cells/estimate.h"
#include "occlp/cells/proof.h"
#include "occlp/cells/refinement.h"
#include "occlp/cells/warm_solver.h"
#include "occlp/problem/infeasible_problem.h"
#include "occlp/problem/solver_reach.h"
#include "occlp/problem/stop_request.h"

namespace occlp {

namespace {

// The degrees of the test functions: the first ones, and how many more
// enter each round. A bound that gains less than the tolerance in
// `stall_rounds` rounds stops the refinement.
constexpr int first_degree = 4, degree_step = 2, stall_rounds = 15;
// Beyond this a round takes minutes: at degree 8, five states (7.6e7) take
// seconds a round here, seven (3e10) did not finish one in ten minutes.
constexpr double most_coefficients_a_cell = 1e8;

// Each test function's expansion over a cell is dense: (d + 1)^n Taylor
// coefficients, for each of the C(n + d, n) - 1 test functions.
double coefficients_a_cell(int n, int d)
{
    double tests = 1.0;
    for (int k = 1; k <= n; ++k) tests = tests * (d + k) / k;
    return (tests - 1.0) * std::pow(d + 1.0, n);
}

void check(const control_problem& P, const adaptive_options& options)
{
    P.check();
    if (P.dimension() > max_states)
        throw std::invalid_argument("the adaptive method takes at most " + std::to_string(max_states) +
                                    " states, and this problem has " + std::to_string(P.dimension()));
    if (options.degree < 0) throw std::invalid_argument("the degree of the test functions must be at least 1 (0: by the states)");
    if (!(options.tolerance > 0.0) || !std::isfinite(options.tolerance))
        throw std::invalid_argument("the tolerance must be positive and finite");
    if (options.max_columns < 1) throw std::invalid_argument("the column limit must be at least 1");
    if (!(options.marking_share > 0.0 && options.marking_share <= 1.0))
        throw std::invalid_argument("the marking share must lie in (0, 1]");
    if (options.initial_cells < 1) throw std::invalid_argument("the initial cells must be at least 1");
    const int n = P.dimension(), d = options.degree == 0 ? default_degree(n) : options.degree;
    if (coefficients_a_cell(n, d) > most_coefficients_a_cell) {
        int states = 0;
        while (coefficients_a_cell(states + 1, d) <= most_coefficients_a_cell) ++states;
        std::ostringstream text;
        text.precision(2);
        text << "the test functions of degree " << d << " in " << n << " states need about "
             << coefficients_a_cell(n, d) << " Taylor coefficients a cell, more than the "
             << most_coefficients_a_cell << " that the adaptive method takes in time (" << states
             << " states at most, at this degree)";
        throw std::invalid_argument(text.str());
    }
}

// The rows' bounds and the matrix's entries that the solver cannot work
// with (it scales the objective itself): "" when there is none.
std::string beyond_the_solver(const assembled_program& lp)
{
    largest_magnitude largest;
    for (const double b : lp.row_lower) largest.weigh(b);
    for (const double b : lp.row_upper) largest.weigh(b);
    for (const double a : lp.element) largest.weigh(std::isinf(a) ? std::nan("") : a);
    return largest.beyond_reach("the program's rows");
}

std::string progress_line(const adaptive_round& r)
{
    std::ostringstream line;
    line << "adaptive: round " << r.round << ", " << r.columns << " columns, " << r.rows << " rows, LP "
         << std::setprecision(12) << r.lp_value << ", proved " << r.proved_bound << ", estimated gap "
         << std::setprecision(3) << r.estimated_gap << ", " << r.seconds << " s\n";
    return line.str();
}

// What the costs alone bound, as if no Liouville row were there: T times
// the least running cost over the cells of mu plus the least terminal cost.
double least_cost_bound(const cell_program& program)
{
    const auto least = [](const auto& cells) {
        double m = HUGE_VAL;
        for (const auto& K : cells)
            for (const interval& c : K.cost.at) m = std::fmin(m, c.inf());
        return m;
    };
    return program.problem().horizon * least(program.mu()) + least(program.nu());
}

// The running cost is the same point at every corner of mu, and the
// terminal cost at every corner of nu: every trajectory costs the same.
bool costs_constant(const cell_program& program)
{
    const auto same = [](const auto& cells) {
        for (const auto& K : cells)
            for (const interval& c : K.cost.at)
                if (!(c.isPoint() && c == cells.front().cost.at.front())) return false;
        return true;
    };
    return same(program.mu()) && same(program.nu());
}

// What the refinement stops on when its estimate of the gap is below the
// tolerance: the estimate, not a proof.
const char* const estimate_met = "the estimated gap is below the tolerance";

// Why the refinement stops after the latest round, if it does, before it
// would refine: "" to go on. The estimate weighs the rows' bands by their
// duals: where no row carries one, it sees the cost's bands alone, and a
// small estimate says nothing of the dynamics.
std::string reason_to_stop(const std::vector<adaptive_round>& history, bool all_degrees, bool rows_bind,
                           bool costs_constant, const adaptive_options& options)
{
    const adaptive_round& r = history.back();
    if (costs_constant) return "every admissible trajectory costs the same: the bound is its cost";
    if (r.estimated_gap < options.tolerance && rows_bind && all_degrees)
        return estimate_met;
    if (r.round >= options.max_rounds) return "the rounds reached their limit";
    if (r.seconds >= options.max_seconds) return "the time reached its limit";
    // Refinement that no longer pays: the solver's accuracy, or the degree
    // of the test functions, limits the bound.
    if (all_degrees && r.round > stall_rounds &&
        !(r.proved_bound - history[r.round - 1 - stall_rounds].proved_bound > options.tolerance))
        return "the proved bound gained less than the tolerance in " + std::to_string(stall_rounds) + " rounds";
    return "";
}

// The partition of the latest solve and what it put on it.
void record_partition(adaptive_result& result, const cell_program& program)
{
    result.cells.clear();
    result.cell_mass.clear();
    result.cell_mean_control.clear();
    result.terminal_cells.clear();
    result.terminal_mass.clear();
    for (const mu_tracked& K : program.mu()) {
        result.cells.push_back(K.cell());
        result.cell_mass.push_back(K.mass);
        result.cell_mean_control.push_back(K.mean_control);
    }
    for (const nu_tracked& J : program.nu()) {
        result.terminal_cells.push_back(J.cell());
        result.terminal_mass.push_back(J.mass);
    }
    const adaptive_round& last = result.history.back();
    const auto best = std::max_element(result.history.begin(), result.history.end(),
                                       [](const adaptive_round& a, const adaptive_round& b) {
                                           return a.proved_bound < b.proved_bound;
                                       });
    result.proved_bound = best->proved_bound;
    result.best_round = best->round;
    result.lp_value = last.lp_value;
    result.estimated_gap = last.estimated_gap;
    result.rounds = last.round;
    result.columns = last.columns;
    result.rows = last.rows;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a stage will take in the next round: its time in the last, grown as
// it grew from the round before, from once (the rounds grow with their
// columns) to 1.5 times. A stage's time is noisy (rounds of 2.8 s, 5.8 s,
// then 1.3 s on the chain of three states): more would end runs rounds
// early.
double next_seconds(const std::vector<double>& seconds)
{
    const std::size_t n = seconds.size();
    if (n == 0) return 0.0;
    const double growth = n >= 2 && seconds[n - 2] > 0.0 ? seconds[n - 1] / seconds[n - 2] : 1.0;
    return seconds[n - 1] * std::clamp(growth, 1.0, 1.5);
}

} // namespace

int default_degree(int states) { return states == 1 ? 24 : 8; }

adaptive_result solve_adaptive(const control_problem& P, const adaptive_options& options, std::ostream* progress)
{
    P.require_basic_form("adaptive method");
    check(P, options);
    const int degree = options.degree == 0 ? default_degree(P.dimension()) : options.degree;
    cell_program program = [&] {
        try {
            return cell_program(P, degree, std::min(degree, first_degree), options.initial_cells);
        } catch (const std::domain_error& error) {
            // Data that are bad input to this method, not a failure of it.
            throw std::invalid_argument(std::string("the adaptive method bounds the cells' interpolation error by the "
                                                    "data's second derivatives: ") +
                                        error.what());
        }
    }();
    if (program.columns() > options.max_columns)
        throw std::invalid_argument("the first program already needs " + std::to_string(program.columns()) +
                                    " columns, more than the limit of " + std::to_string(options.max_columns));
    warm_solver solver;
    adaptive_result result;
    result.tolerance = options.tolerance;
    const auto start = std::chrono::steady_clock::now();
    // For the time limit, each round's time to build its program (refine
    // and assemble) and to prove and estimate what its solve gave. No stage
    // begins that would end past the limit; CLP stops the solve at it.
    std::vector<double> build_seconds, after_solve_seconds;
    auto build_start = start;
    for (int round = 1;; ++round) {
        const assembled_program lp = assemble(program);
        if (const std::string why = beyond_the_solver(lp); !why.empty()) {
            if (round == 1) throw std::invalid_argument(why);
            result.stopped_because = "the refined program: " + why;
            break;
        }
        build_seconds.push_back(seconds_since(build_start));
        // The solve ends in time for the proof and the estimate.
        const double solve_seconds = options.max_seconds - seconds_since(start) - next_seconds(after_solve_seconds);
        if (round > 1 && !(solve_seconds > 0.0)) {
            result.stopped_because = "the time limit left no time for the solve of round " + std::to_string(round);
            break;
        }
        if (!solver.solve(lp, solve_seconds)) {
            if (solver.timed_out()) {
                if (round == 1) throw std::runtime_error("the time limit passed before CLP solved the first program");
                result.stopped_because = "the time limit passed during the solve of round " + std::to_string(round);
                break;
            }
            const std::string meaning = warm_solver::status_meaning(solver.status());
            if (round == 1 && solver.status() == 1)
                throw infeasible_problem("CLP could not solve the first program: " + meaning);
            if (round == 1) throw std::runtime_error("CLP could not solve the first program: " + meaning);
            result.stopped_because = "CLP could not solve the refined program: " + meaning;
            break;
        }
        const auto after_solve = std::chrono::steady_clock::now();
        record_masses(program, solver.solution().column_values);
        const program_duals y = read_duals(program, solver.solution().row_duals);
        result.test_functions.clear();
        for (const tracked_test& t : program.tests()) result.test_functions.push_back(t.phi);
        result.duals = y;
        const double bound = proved_lower_bound(program, y);
        // The dynamics count only where the rows raise the bound above the
        // costs' own, by more than the tolerance.
        result.rows_bind = bound - least_cost_bound(program) > options.tolerance;
        const assessment assessed = assess(program, solver.solution());
        after_solve_seconds.push_back(seconds_since(after_solve));
        const double seconds = seconds_since(start);
        result.history.push_back(
            {round, lp.columns(), lp.rows(), solver.solution().objective, bound, assessed.estimated_gap, seconds});
        if (progress) *progress << progress_line(result.history.back()) << std::flush;
        record_partition(result, program);
        result.stopped_because =
            reason_to_stop(result.history, program.degree() == degree, result.rows_bind, costs_constant(program), options);
        result.stopped_by_estimate = result.stopped_because == estimate_met;
        if (!result.stopped_because.empty()) break;
        if (stop_requested()) {
            result.stopped_because = "a stop was asked for after round " + std::to_string(round);
            break;
        }
        if (next_seconds(build_seconds) + next_seconds(after_solve_seconds) > options.max_seconds - seconds) {
            result.stopped_because = "the next round would not end within the time limit";
            break;
        }
        build_start = std::chrono::steady_clock::now();
        // What was proved stays proved when the next round cannot be built.
        try {
            if (!refine(program, assessed, options.marking_share, options.max_columns, solver)) {
                result.stopped_because = "the columns would pass their limit";
                break;
            }
            program.add_test(dual_combination(program, y), true);
            program.drop_old_combinations();
            program.add_degrees(std::min(degree, program.degree() + degree_step));
        } catch (const std::invalid_argument& error) {
            result.stopped_because = std::string("the next round could not be built: ") + error.what();
            break;
        }
    }
    return result;
}

state_marginal x_marginal(const adaptive_result& result)
{
    state_marginal m;
    for (const mu_cell& K : result.cells) {
        m.ends.push_back(K.x.front().inf());
        m.ends.push_back(K.x.front().sup());
    }
    std::sort(m.ends.begin(), m.ends.end());
    m.ends.erase(std::unique(m.ends.begin(), m.ends.end()), m.ends.end());
    const std::size_t slices = m.ends.empty() ? 0 : m.ends.size() - 1;
    m.mass.assign(slices, 0.0);
    m.mean_control.assign(slices, 0.0);
    for (std::size_t k = 0; k < result.cells.size(); ++k) {
        const mu_cell& K = result.cells[k];
        const double width = K.x.front().sup() - K.x.front().inf();
        for (std::size_t i = 0; i < slices; ++i) {
            const double overlap = std::min(m.ends[i + 1], K.x.front().sup()) - std::max(m.ends[i], K.x.front().inf());
            if (overlap <= 0.0) continue;
            const double share = result.cell_mass[k] * overlap / width;
            m.mass[i] += share;
            m.mean_control[i] += share * result.cell_mean_control[k];
        }
    }
    for (std::size_t i = 0; i < slices; ++i)
        if (m.mass[i] > 0.0) m.mean_control[i] /= m.mass[i];
    return m;
}

} // namespace occlp
