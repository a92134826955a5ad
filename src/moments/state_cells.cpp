#include "occlp/moments/state_cells.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "occlp/certificate/dual_certificate.h"
#include "occlp/moments/program_round.h"
#include "occlp/moments/sdp_pace.h"
#include "occlp/moments/time_pieces.h"

namespace occlp {

namespace {

// p with z_index replaced by centre + width z_index.
polynomial substituted(const polynomial& p, int index, const interval& centre, const interval& width)
{
    const int k = p.variables();
    const polynomial line = polynomial::constant(k, centre) + polynomial::variable(k, index).scaled(width);
    std::vector<polynomial> powers{polynomial::constant(k, interval(1.0))};
    polynomial out(k);
    for (const auto& [alpha, c] : p.terms()) {
        while (static_cast<int>(powers.size()) <= alpha[index]) powers.push_back(powers.back() * line);
        exponents rest = alpha;
        rest[index] = 0;
        polynomial term(k);
        term.add_term(rest, c);
        out += term * powers[alpha[index]];
    }
    return out;
}

interval cell_centre(double from, double to) { return (interval(from) + interval(to)) / interval(2.0); }
interval cell_width(double from, double to) { return (interval(to) - interval(from)) / interval(2.0); }

} // namespace

scaled_problem cell_problem(const scaled_problem& S, int state, double from, double to)
{
    const interval centre = cell_centre(from, to), width = cell_width(from, to);
    const int z = S.state(state);
    auto in_cell = [&](const polynomial& p) { return substituted(p, z, centre, width); };
    scaled_problem cell = S;
    cell.running_cost = in_cell(S.running_cost);
    for (polynomial& f : cell.dynamics) f = in_cell(f);
    cell.dynamics[state] = cell.dynamics[state].scaled(interval(1.0) / width);
    cell.terminal_cost = in_cell(S.terminal_cost);
    for (polynomial& g : cell.path_constraints) g = in_cell(g);
    for (polynomial& g : cell.terminal_constraints) g = in_cell(g);
    for (polynomial& h : cell.integrands) h = in_cell(h);
    return cell;
}

namespace {

// The part of a box of xi_state (an enclosure) in [from, to], in the
// cell's eta, rounded outward; nullopt where they do not meet.
std::optional<interval> part_in_cell(const interval& box, double from, double to)
{
    const double low = std::max(box.inf(), from), high = std::min(box.sup(), to);
    if (!(low <= high)) return std::nullopt;
    return (interval(low, high) - cell_centre(from, to)) / cell_width(from, to);
}

// A measure on the cell at one time (or the end's times): where the
// start or end box meets the cell, the states free where the box is not a
// point. nullopt where the box misses the cell.
std::optional<measure_support> at_time_in_cell(const scaled_problem& S, int state, double from, double to,
                                               const std::string& name, const interval& times,
                                               const std::vector<interval>& box, const std::vector<bool>& fixed)
{
    const std::optional<interval> part = part_in_cell(box[state], from, to);
    if (!part) return std::nullopt;
    const int n = S.coordinates;
    measure_support m{name, std::vector<bool>(n, false), std::vector<interval>(n, interval(0.0)), interval(1.0)};
    m.free[S.time()] = !times.isPoint();
    m.box[S.time()] = times;
    for (int k = 0; k < S.states; ++k) {
        m.free[S.state(k)] = !fixed[k];
        m.box[S.state(k)] = box[k];
    }
    m.box[S.state(state)] = *part;
    m.free[S.state(state)] = !fixed[state] && !part->isPoint();
    return m;
}

// Where a trajectory can end in the slab, in its own time: from the
// earliest end to 1; nullopt where none can.
std::optional<interval> end_times(const scaled_problem& slab, bool last)
{
    if (!slab.earliest_end || slab.earliest_end->inf() >= 1.0)
        return last ? std::optional<interval>(interval(1.0)) : std::nullopt;
    return interval(std::max(-1.0, slab.earliest_end->inf()), 1.0);
}

// The time a trajectory spends in the slab, in its own time: 2, or from
// what the earliest end leaves.
interval slab_mass(const scaled_problem& slab)
{
    if (!slab.earliest_end || slab.earliest_end->inf() >= 1.0) return interval(2.0);
    return hull(interval(std::max(0.0, (*slab.earliest_end + interval(1.0)).inf())), interval(2.0));
}

int add_measure(moment_program& program, measure_support m)
{
    program.measures.push_back(std::move(m));
    return static_cast<int>(program.measures.size()) - 1;
}

// The states of the cell at the slab's end (tau = 1), all free.
measure_support at_slab_end(const scaled_problem& S, const std::string& name)
{
    const int n = S.coordinates;
    measure_support m{name, std::vector<bool>(n, false), std::vector<interval>(n, interval(0.0)), interval(0.0, 1.0)};
    m.box[S.time()] = interval(1.0);
    for (int k = 0; k < S.states; ++k) {
        m.free[S.state(k)] = true;
        m.box[S.state(k)] = interval(-1.0, 1.0);
    }
    return m;
}

// The face between two cells of a slab: tau and the other states free,
// its moments free (no block): a signed measure.
measure_support face_between(const scaled_problem& S, int state, const std::string& name)
{
    const int n = S.coordinates;
    measure_support m{name, std::vector<bool>(n, false), std::vector<interval>(n, interval(0.0)), interval(0.0)};
    m.free[S.time()] = true;
    m.box[S.time()] = interval(-1.0, 1.0);
    for (int k = 0; k < S.states; ++k) {
        m.free[S.state(k)] = k != state;
        m.box[S.state(k)] = interval(-1.0, 1.0); // eta = +-1 at the face: the rows read it, not the moments
    }
    return m;
}

// The face's moments that some row reads: those of the test functions'
// degrees in (tau, the other states).
void add_face_unknowns(moment_program& program, int e, int degree)
{
    for (const exponents& alpha : monomials_up_to(degree, program.measures[e].free)) {
        program.unknown_index[{e, alpha}] = static_cast<int>(program.unknowns.size());
        program.unknowns.emplace_back(e, alpha);
    }
}

// Masses of measures of which at most one carries the trajectory's part:
// `whole` where there is one, else each in [0, whole.sup()].
void share(moment_program& program, const std::vector<int>& measures, const interval& whole)
{
    const long present = std::count_if(measures.begin(), measures.end(), [](int e) { return e >= 0; });
    for (const int e : measures)
        if (e >= 0) program.measures[e].mass = present == 1 ? whole : interval(0.0, whole.sup());
}

bool reads_a_control(const scaled_problem& S, const polynomial& p)
{
    for (const auto& term : p.terms())
        for (int j = 0; j < S.controls; ++j)
            if (term.first[S.control(j)] != 0) return true;
    return false;
}

polynomial at_tau(const polynomial& p, double tau) { return p.with_fixed(0, interval(tau)); }

// Each piece's constraints on its measures (those of the states alone also
// at its slab's end, where the state is the trajectory's), and each budget
// over all the pieces' integrals against the start's mass (wherever it
// starts).
void add_constraint_blocks(cells_program& cells)
{
    moment_program& program = cells.program;
    for (std::size_t p = 0; p < cells.pieces.size(); ++p) {
        const scaled_problem& piece = cells.pieces[p];
        const int slab = static_cast<int>(p) / cells.cell_count(), cell = static_cast<int>(p) % cells.cell_count();
        for (const polynomial& g : piece.path_constraints) {
            add_localizing_block(program, cells.occupation[p], g);
            if (slab + 1 < cells.slab_count() && !reads_a_control(piece, g))
                add_localizing_block(program, cells.time_face[cells.piece(slab, cell)], at_tau(g, 1.0));
        }
        if (cells.terminal[p] >= 0)
            for (const polynomial& g : piece.terminal_constraints)
                add_localizing_block(program, cells.terminal[p], restricted(g, program.measures[cells.terminal[p]]));
    }
    const scaled_problem& first = cells.pieces.front();
    const int n = first.coordinates;
    int start = -1;
    for (const int e : cells.initial)
        if (e >= 0 && start < 0) start = e;
    for (std::size_t i = 0; i < first.integrands.size(); ++i) {
        std::vector<integrand_part> parts;
        for (std::size_t p = 0; p < cells.pieces.size(); ++p)
            parts.push_back({cells.occupation[p], cells.pieces[p].integrands[i]});
        // The budget on every other start measure too: a part of integrand
        // -b adds b times its mass.
        for (const int e : cells.initial)
            if (e >= 0 && e != start) parts.push_back({e, polynomial::constant(n, -first.budgets[i])});
        add_budget_block(program, parts, start, first.budgets[i]);
    }
}

bool any(const std::vector<int>& measures)
{
    return std::any_of(measures.begin(), measures.end(), [](int e) { return e >= 0; });
}

} // namespace

cells_program state_cells_relaxation(const scaled_problem& S, int state, const std::vector<double>& cuts, int order,
                                     const std::vector<double>& slab_cuts)
{
    if (S.discount) throw std::invalid_argument("cells of the state take no infinite horizon");
    if (state < 0 || state >= S.states) throw std::invalid_argument("no such state to cut into cells");
    const int J = static_cast<int>(cuts.size()) - 1, K = static_cast<int>(slab_cuts.size()) - 1;
    if (J < 1 || K < 1) throw std::invalid_argument("the numbers of cells and slabs must be at least 1");
    cells_program cells;
    cells.state = state;
    cells.cuts = cuts;
    cells.slab_cuts = slab_cuts;
    moment_program& program = cells.program;
    program.order = order;
    std::vector<scaled_problem> slabs;
    for (int k = 0; k < K; ++k) {
        slabs.push_back(K == 1 ? S : slab_problem(S, slab_cuts[k], slab_cuts[k + 1]));
        for (int j = 0; j < J; ++j) cells.pieces.push_back(cell_problem(slabs.back(), state, cuts[j], cuts[j + 1]));
    }
    int test_degree = 0;
    for (const scaled_problem& piece : cells.pieces) {
        if (order < least_order(piece)) throw std::invalid_argument("the order is below what the data need");
        test_degree = std::max(test_degree, most_test_degree(piece, order));
    }

    const int n = S.coordinates;
    const int z = S.state(state);
    for (int j = 0; j < J; ++j) {
        const auto start = at_time_in_cell(S, state, cuts[j], cuts[j + 1], "nu0_" + std::to_string(j + 1),
                                           interval(-1.0), S.initial, S.initial_fixed);
        cells.initial.push_back(start ? add_measure(program, *start) : -1);
    }
    for (int k = 0; k < K; ++k) {
        const std::optional<interval> ends = end_times(slabs[k], k + 1 == K);
        for (int j = 0; j < J; ++j) {
            const std::string name = (K > 1 ? std::to_string(k + 1) + "," : "") + std::to_string(j + 1);
            cells.occupation.push_back(add_measure(program, {"mu_" + name, std::vector<bool>(n, true),
                                                             std::vector<interval>(n, interval(-1.0, 1.0)),
                                                             interval(0.0, 2.0)}));
            std::optional<measure_support> end;
            if (ends)
                end = at_time_in_cell(S, state, cuts[j], cuts[j + 1], "nu_" + name, *ends, S.terminal,
                                      S.terminal_fixed);
            cells.terminal.push_back(end ? add_measure(program, *end) : -1);
            if (j + 1 < J) cells.face.push_back(add_measure(program, face_between(S, state, "sigma_" + name)));
            if (k + 1 < K) cells.time_face.push_back(add_measure(program, at_slab_end(S, "rho_" + name)));
        }
        cells.occupation_mass.push_back(slab_mass(slabs[k]));
        if (k + 1 < K) {
            // Every trajectory crosses a cut before the earliest end.
            const bool crossed = !S.earliest_end || slab_cuts[k + 1] < S.earliest_end->inf();
            cells.time_face_mass.push_back(crossed ? interval(1.0) : interval(0.0, 1.0));
        }
    }
    if (!any(cells.initial)) throw std::invalid_argument("the start box meets no cell");
    if (!any(cells.terminal)) throw std::invalid_argument("the end box meets no cell");
    share(program, cells.initial, interval(1.0));
    share(program, cells.terminal, interval(1.0));
    for (int k = 0; k < K; ++k) {
        const std::vector<int> occupation(cells.occupation.begin() + k * J, cells.occupation.begin() + (k + 1) * J);
        share(program, occupation, cells.occupation_mass[k]);
        if (k + 1 < K) {
            const std::vector<int> time_face(cells.time_face.begin() + k * J, cells.time_face.begin() + (k + 1) * J);
            share(program, time_face, cells.time_face_mass[k]);
        }
    }

    auto is_face = [&cells](int e) { return std::find(cells.face.begin(), cells.face.end(), e) != cells.face.end(); };
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e) {
        if (is_face(e))
            add_face_unknowns(program, e, test_degree);
        else
            add_unknowns(program, e);
    }

    std::vector<bool> time_and_states(n, true);
    for (int j = 0; j < S.controls; ++j) time_and_states[S.control(j)] = false;
    for (int k = 0; k < K; ++k)
        for (int j = 0; j < J; ++j) {
            const int p = cells.piece(k, j);
            const scaled_problem midpoint_data = midpoint_problem(cells.pieces[p]);
            for (const exponents& alpha : monomials_up_to(most_test_degree(cells.pieces[p], order), time_and_states)) {
                polynomial phi(n);
                phi.add_term(alpha, interval(1.0));
                linear_form row;
                add_moments(row, program, cells.occupation[p], liouville_image(phi, midpoint_data), 1.0);
                if (cells.terminal[p] >= 0)
                    add_moments(row, program, cells.terminal[p],
                                restricted(phi, program.measures[cells.terminal[p]], true), -1.0);
                // What comes in from the slab before (or the start), what
                // goes on to the next.
                if (k == 0 && cells.initial[j] >= 0)
                    add_moments(row, program, cells.initial[j],
                                restricted(phi, program.measures[cells.initial[j]], true), 1.0);
                if (k > 0) add_moments(row, program, cells.time_face[cells.piece(k - 1, j)], at_tau(phi, -1.0), 1.0);
                if (k + 1 < K) add_moments(row, program, cells.time_face[p], at_tau(phi, 1.0), -1.0);
                // What leaves through the upper face, what enters through
                // the lower one.
                if (j + 1 < J)
                    add_moments(row, program, cells.face[k * (J - 1) + j], phi.with_fixed(z, interval(1.0)), -1.0);
                if (j > 0)
                    add_moments(row, program, cells.face[k * (J - 1) + j - 1], phi.with_fixed(z, interval(-1.0)),
                                1.0);
                program.rows.push_back(std::move(row));
                program.rhs.push_back(0.0);
                program.row_test_function.push_back(alpha);
                cells.row_piece.push_back(p);
            }
        }
    linear_form mass;
    for (const int e : cells.initial)
        if (e >= 0) add_moments(mass, program, e, polynomial::constant(n, interval(1.0)), 1.0);
    program.rows.push_back(std::move(mass));
    program.rhs.push_back(1.0);
    program.row_test_function.emplace_back();
    cells.row_piece.push_back(-1);

    linear_form cost;
    for (std::size_t p = 0; p < cells.pieces.size(); ++p) {
        add_moments(cost, program, cells.occupation[p], cells.pieces[p].running_cost, 1.0);
        if (cells.terminal[p] >= 0)
            add_moments(cost, program, cells.terminal[p],
                        restricted(cells.pieces[p].terminal_cost, program.measures[cells.terminal[p]], true), 1.0);
    }
    program.cost.assign(program.unknowns.size(), 0.0);
    for (const auto& [j, c] : cost) program.cost[j] = c;
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e)
        if (!is_face(e)) add_blocks(program, e);
    add_constraint_blocks(cells);
    return cells;
}

std::vector<polynomial> cell_functions(const cells_program& cells, const std::vector<double>& w)
{
    return dual_polynomials(cells.program, cells.row_piece, static_cast<int>(cells.pieces.size()), w);
}

std::vector<polynomial> continuous_cells(const cells_program& cells, const std::vector<polynomial>& W)
{
    const int z = cells.pieces.front().state(cells.state);
    std::vector<polynomial> continuous = W;
    for (int k = 0; k < cells.slab_count(); ++k)
        for (int j = 1; j < cells.cell_count(); ++j) {
            const int p = cells.piece(k, j);
            continuous[p] += continuous[p - 1].with_fixed(z, interval(1.0)) - W[p].with_fixed(z, interval(-1.0));
        }
    return continuous;
}

std::vector<polynomial> cell_residuals(const cells_program& cells, const std::vector<polynomial>& W)
{
    const moment_program& program = cells.program;
    std::vector<polynomial> residual(program.measures.size(), polynomial(cells.pieces.front().coordinates));
    for (int j = 0; j < cells.cell_count(); ++j)
        if (cells.initial[j] >= 0) residual[cells.initial[j]] = restricted(W[j], program.measures[cells.initial[j]]);
    for (std::size_t p = 0; p < cells.pieces.size(); ++p) {
        const scaled_problem& piece = cells.pieces[p];
        residual[cells.occupation[p]] = piece.running_cost + liouville_image(W[p], piece);
        if (cells.terminal[p] >= 0)
            residual[cells.terminal[p]] = restricted(piece.terminal_cost - W[p], program.measures[cells.terminal[p]]);
        if (static_cast<int>(p) + cells.cell_count() < static_cast<int>(cells.pieces.size()))
            residual[cells.time_face[p]] = at_tau(W[p + cells.cell_count()], -1.0) - at_tau(W[p], 1.0);
    }
    return residual;
}

proof_terms prove_cells(const cells_program& cells, const std::vector<polynomial>& W,
                        const std::vector<symmetric_matrix>& gram)
{
    proof_terms proof = prove_residuals(cells.program, cell_residuals(cells, continuous_cells(cells, W)), gram);
    // The trajectory is in one cell at each time: each part is its mass
    // times the least over the cells.
    auto least_of = [&proof](auto from, auto to) {
        double least = HUGE_VAL;
        for (auto e = from; e != to; ++e)
            if (*e >= 0) least = std::min(least, proof.least[*e]);
        return least;
    };
    const int J = cells.cell_count();
    dual_certificate certificate(interval(0.0));
    certificate.add_measure(interval(1.0), least_of(cells.initial.begin(), cells.initial.end()));
    for (int k = 0; k < cells.slab_count(); ++k) {
        certificate.add_measure(cells.occupation_mass[k],
                                least_of(cells.occupation.begin() + k * J, cells.occupation.begin() + (k + 1) * J));
        if (k + 1 < cells.slab_count())
            certificate.add_measure(cells.time_face_mass[k],
                                    least_of(cells.time_face.begin() + k * J, cells.time_face.begin() + (k + 1) * J));
    }
    certificate.add_measure(interval(1.0), least_of(cells.terminal.begin(), cells.terminal.end()));
    proof.bound = certificate.lower_bound();
    return proof;
}

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct cells_outcome {
    moment_round round;
    std::vector<polynomial> W; // continuous
    std::vector<double> slab_running_terms; // per slab: its cells' mass times their least residual
    bool solved = false;
};

cells_outcome solve_cells(const cells_program& cells, const moment_options& options, double seconds_left,
                          std::ostream* progress)
{
    cells_outcome out;
    moment_round& round = out.round;
    const moment_program& program = cells.program;
    round.order = program.order;
    round.cells = cells.cell_count();
    round.slabs = cells.slab_count();
    const solved_program solved = solve_program(program, options, seconds_left, progress, round);
    if (!solved.usable) return out;

    const auto proof_start = clock_type::now();
    const std::vector<polynomial> W =
        cell_functions(cells, row_multipliers(program, solved.E, solved.sdp, solved.solution));
    const proof_terms proof = prove_cells(cells, W, gram_per_block(solved.sdp, solved.solution));
    out.W = continuous_cells(cells, W);
    round.proved_bound = proof.bound;
    auto least_of = [&proof](const std::vector<int>& measures) {
        double least = HUGE_VAL;
        for (const int e : measures)
            if (e >= 0) least = std::min(least, proof.least[e]);
        return least;
    };
    round.start_term = least_of(cells.initial);
    round.terminal_term = least_of(cells.terminal);
    // The running terms with the slabs' faces: the rest, for the report.
    round.running_term = proof.bound - round.start_term - round.terminal_term;
    const int J = cells.cell_count();
    for (int k = 0; k < cells.slab_count(); ++k) {
        double least = HUGE_VAL;
        for (int j = 0; j < J; ++j) least = std::min(least, proof.least[cells.occupation[cells.piece(k, j)]]);
        out.slab_running_terms.push_back((cells.occupation_mass[k] * interval(least)).inf());
    }
    round.proof_seconds = seconds_since(proof_start);
    out.solved = true;
    return out;
}

void report_round(std::ostream& out, const moment_round& r)
{
    out << "occlp: order " << r.order << ", " << r.cells << " cells of the state";
    if (r.slabs > 1) out << " in " << r.slabs << " slabs of time";
    out << ": SDP of " << r.sdp_variables
        << " moments, blocks up to " << r.largest_block;
    if (std::isnan(r.sdp_value)) {
        out << ": " << r.solver_status << " after " << std::setprecision(3) << r.sdp_seconds << " s\n";
        return;
    }
    out << std::setprecision(12) << ", value " << r.sdp_value << " in " << std::setprecision(3) << r.sdp_seconds
        << " s; proved " << std::setprecision(12) << r.proved_bound << " in " << std::setprecision(3)
        << r.proof_seconds << " s\n";
}

// The index of the state of that name (the first where empty).
int state_named(const control_problem& P, const std::string& name)
{
    if (name.empty()) return 0;
    for (std::size_t k = 0; k < P.states.size(); ++k)
        if (P.states[k].name == name) return static_cast<int>(k);
    throw std::invalid_argument("cells of the state: the moment method has no state named \"" + name +
                                "\" (a state lifted to others is not cut)");
}

} // namespace

namespace {

enum class move { raise, split };

// A program to solve next: its slabs of time, its order, the move that
// made it from the best one so far.
struct cells_plan {
    int slabs = 1;
    int order = 1;
    move by = move::raise;
};

std::vector<double> equal_cells(int cells)
{
    std::vector<double> cuts{-1.0};
    for (int j = 1; j < cells; ++j) cuts.push_back(-1.0 + 2.0 * j / cells);
    cuts.push_back(1.0);
    return cuts;
}

} // namespace

void solve_state_cells(const control_problem& P, const moment_options& options, moment_result& result,
                       std::ostream* progress)
{
    if (options.state_cells < 1) throw std::invalid_argument("the number of cells must be at least 1");
    if (options.pieces < 0) throw std::invalid_argument("the number of pieces must be at least 1");
    const int state = state_named(P, options.cell_state);
    const std::vector<double> cuts = equal_cells(options.state_cells);
    const bool refine = options.pieces == 0;
    round_clock clock(options);
    sdp_pace pace;
    // What the last round of each move gained: +inf where not yet tried
    // (so each is tried once), -inf where it may not be made.
    double gains[2] = {HUGE_VAL, refine ? HUGE_VAL : -HUGE_VAL};
    auto gain_of = [&gains](move m) -> double& { return gains[m == move::raise ? 0 : 1]; };
    cells_plan best{std::max(1, options.pieces), std::max(1, options.first_order), move::raise};
    std::vector<std::pair<int, int>> begun; // slabs and orders
    double last_gain = HUGE_VAL, last_round_seconds = 0.0;
    int not_rising = 0, streak = 0;
    move streak_move = move::raise;
    for (bool first = true;; first = false) {
        if (std::string why = clock.why_no_next_round(result); !why.empty()) {
            result.stopped_because = std::move(why);
            break;
        }
        const double left = clock.seconds_left();
        // A raise where it fits, in the best slabs or, refining, in fewer
        // (measured: the obstacle in 2 cells split at order 2 to 8 slabs,
        // 4.85, where order 3 does not fit; order 3 in 4 slabs proves 5.082
        // in 10 s).
        std::vector<cells_plan> plans;
        if (first)
            plans.push_back(best);
        else {
            if (gain_of(move::raise) > -HUGE_VAL)
                for (int slabs = best.slabs; slabs >= 1; slabs = refine && slabs > 1 ? slabs / 2 : 0)
                    plans.push_back({slabs, best.order + 1, move::raise});
            if (gain_of(move::split) > -HUGE_VAL && 2 * best.slabs <= 64)
                plans.push_back({2 * best.slabs, best.order, move::split});
        }
        // Of the plans that fit, the one that may gain the most per second
        // (its move's last gain over the time its size predicts); an
        // untried move first, the quicker among those, and after three of
        // one move the other where it fits (a move's last gain grows stale
        // while the other is made).
        std::optional<cells_program> chosen;
        cells_plan chosen_plan;
        double best_rate = -HUGE_VAL, best_seconds = HUGE_VAL, chosen_work = 0.0;
        std::string why_none;
        bool fits[2] = {false, false}, too_long = false;
        for (cells_plan plan : plans) {
            if (fits[plan.by == move::raise ? 0 : 1]) continue;
            if (options.last_order > 0 && plan.order > options.last_order) {
                why_none = "the last order asked for was solved";
                continue;
            }
            const std::optional<scaled_problem> S = scaled_at_least(P, plan.order);
            if (!S) continue;
            if (std::find(begun.begin(), begun.end(), std::make_pair(plan.slabs, plan.order)) != begun.end()) continue;
            if (const std::string why = beyond_the_solver(*S); !why.empty()) {
                if (result.history.empty()) throw std::invalid_argument(why);
                why_none = "the program of order " + std::to_string(plan.order) + ": " + why;
                continue;
            }
            cells_program cells = state_cells_relaxation(*S, state, cuts, plan.order, equal_slabs(plan.slabs));
            const moment_program& program = cells.program;
            const double fewest_free =
                static_cast<double>(program.unknowns.size()) - static_cast<double>(program.rows.size());
            const double work = program_work(program);
            std::ostringstream where;
            where << "the program of order " << plan.order;
            if (plan.slabs > 1) where << " in " << plan.slabs << " slabs";
            if (fewest_free > 4 * options.most_sdp_variables) {
                why_none = where.str() + " has " + std::to_string(static_cast<long>(fewest_free)) +
                           " free moments, more than " + std::to_string(4 * options.most_sdp_variables);
                continue;
            }
            // A pace measured on a round of less than a second is mostly
            // the solver's start (measured: Brockett in 2 cells and 2
            // slabs, order 1 in 0.2 s on a loaded machine, predicted 96 s
            // for order 2); CSDP is stopped at the limit anyway.
            if (std::isfinite(options.max_seconds) && last_round_seconds >= 1.0 && pace.predicted(work) > left) {
                std::ostringstream why;
                why.precision(3);
                why << where.str() << " would take about " << pace.predicted(work)
                    << " s at this machine's pace, more than the " << left << " s left";
                why_none = why.str();
                too_long = true;
                continue;
            }
            fits[plan.by == move::raise ? 0 : 1] = true;
            const double seconds = std::isnan(pace.predicted(work)) ? 0.0 : pace.predicted(work);
            const bool stale = streak >= 3 && plan.by != streak_move;
            const double rate = stale ? HUGE_VAL : gain_of(plan.by) / std::max(seconds, 1e-3);
            if (rate > best_rate || (rate == best_rate && seconds < best_seconds)) {
                best_rate = rate;
                best_seconds = seconds;
                chosen = std::move(cells);
                chosen_plan = plan;
                chosen_work = work;
            }
        }
        if (!chosen) {
            if (too_long && clock.lengthened(result)) continue;
            result.stopped_because =
                why_none.empty() ? "neither more slabs nor a higher order is left" : why_none;
            break;
        }
        begun.emplace_back(chosen_plan.slabs, chosen_plan.order);
        if (!first) {
            streak = chosen_plan.by == streak_move ? streak + 1 : 1;
            streak_move = chosen_plan.by;
        }
        const cells_outcome outcome = solve_cells(*chosen, options, left, progress);
        result.history.push_back(outcome.round);
        last_round_seconds = outcome.round.sdp_seconds + outcome.round.proof_seconds;
        pace.measured(chosen_work, last_round_seconds);
        if (progress) report_round(*progress, outcome.round);
        if (!outcome.solved) {
            result.stopped_because = "at order " + std::to_string(chosen_plan.order) + ": " +
                                     outcome.round.solver_status;
            if (!refine || result.history.size() == 1) break;
            // A round the time limit stopped says nothing of its move.
            if (clock.seconds_left() > 0.0) gain_of(chosen_plan.by) = -HUGE_VAL;
            continue;
        }
        const double bound = outcome.round.proved_bound;
        const double gain = bound - result.hierarchy_bound;
        if (!first) gain_of(chosen_plan.by) = std::max(0.0, gain);
        const bool rose = bound > result.hierarchy_bound;
        if (rose) {
            result.hierarchy_bound = bound;
            result.best_order = chosen_plan.order;
            result.value_function = outcome.W.front();
            result.cell_state = state;
            result.cell_cuts = cuts;
            result.slab_cuts = chosen_plan.slabs > 1 ? equal_slabs(chosen_plan.slabs) : std::vector<double>{};
            result.slab_running_terms = outcome.slab_running_terms;
            result.cell_functions = outcome.W;
            best = chosen_plan;
            not_rising = 0;
        } else {
            ++not_rising;
        }
        if (not_rising >= (refine ? 2 : 1)) {
            result.stopped_because = "the proved bound stopped rising: the solver's accuracy limits it";
            break;
        }
        // One small gain says little where the low orders cannot see a
        // constraint yet (the obstacle's first two orders prove 4 alike):
        // the estimate stops the rounds after two small gains, each move
        // tried.
        const bool both_tried = std::isfinite(gains[0]) && std::isfinite(gains[1]);
        if (rose && result.history.size() >= 2 && (!refine || both_tried)) {
            result.estimated_gap = std::max({0.0, outcome.round.sdp_value - bound, gain, last_gain});
            if (result.estimated_gap <= options.tolerance && result.history.size() >= 3) {
                result.stopped_because = "the estimated gap is below the tolerance";
                result.stopped_by_estimate = true;
                break;
            }
        }
        if (rose) last_gain = gain;
    }
}

} // namespace occlp
