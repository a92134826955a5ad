#include "occlp/moments/time_pieces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "occlp/moments/program_round.h"
#include "occlp/moments/sdp_pace.h"
#include "occlp/problem/stop_request.h"

namespace occlp {

std::vector<double> equal_slabs(int slabs)
{
    if (slabs < 1) throw std::invalid_argument("the number of pieces must be at least 1");
    std::vector<double> cuts{-1.0};
    for (int j = 1; j < slabs; ++j) cuts.push_back(-1.0 + 2.0 * j / slabs);
    cuts.push_back(1.0);
    return cuts;
}

namespace {

// p with z_0 replaced by centre + width z_0.
polynomial time_substituted(const polynomial& p, const interval& centre, const interval& width)
{
    const int k = p.variables();
    const polynomial line = polynomial::constant(k, centre) + polynomial::variable(k, 0).scaled(width);
    std::vector<polynomial> powers{polynomial::constant(k, interval(1.0))};
    polynomial out(k);
    for (const auto& [alpha, c] : p.terms()) {
        while (static_cast<int>(powers.size()) <= alpha[0]) powers.push_back(powers.back() * line);
        exponents rest = alpha;
        rest[0] = 0;
        polynomial term(k);
        term.add_term(rest, c);
        out += term * powers[alpha[0]];
    }
    return out;
}

interval slab_centre(double from, double to) { return (interval(from) + interval(to)) / interval(2.0); }
interval slab_width(double from, double to) { return (interval(to) - interval(from)) / interval(2.0); }

} // namespace

scaled_problem slab_problem(const scaled_problem& S, double from, double to)
{
    const interval centre = slab_centre(from, to), width = slab_width(from, to);
    scaled_problem slab = S;
    slab.running_cost = time_substituted(S.running_cost, centre, width).scaled(width);
    for (polynomial& f : slab.dynamics) f = time_substituted(f, centre, width).scaled(width);
    // The slab's end measure lives on the slab's own time, where a free
    // final time may end early: the terminal cost reads that time too.
    slab.terminal_cost = time_substituted(S.terminal_cost, centre, width);
    // Constraints hold at each time of the slab as they do on the horizon;
    // an integrand counts per unit of the slab's time, as the running cost.
    for (polynomial& g : slab.path_constraints) g = time_substituted(g, centre, width);
    for (polynomial& g : slab.terminal_constraints) g = time_substituted(g, centre, width);
    for (polynomial& h : slab.integrands) h = time_substituted(h, centre, width).scaled(width);
    slab.horizon = S.horizon * (to - from) / 2.0;
    if (S.earliest_end) slab.earliest_end = (*S.earliest_end - centre) / width;
    return slab;
}

namespace {

// Where a trajectory can end in the slab: from the earliest end (in tau_k)
// to 1; nullopt where none can.
std::optional<interval> end_times(const scaled_problem& slab, bool last)
{
    if (!slab.earliest_end) {
        if (last) return interval(1.0);
        return std::nullopt;
    }
    const double earliest = slab.earliest_end->inf();
    if (earliest >= 1.0) return last ? std::optional<interval>(interval(1.0)) : std::nullopt;
    return interval(std::max(-1.0, earliest), 1.0);
}

measure_support occupation_of(const scaled_problem& slab, int k)
{
    interval mass(2.0);
    if (slab.earliest_end && slab.earliest_end->inf() < 1.0)
        mass = interval(std::max(0.0, (*slab.earliest_end + interval(1.0)).inf()), 2.0);
    const int n = slab.coordinates;
    return {"mu" + std::to_string(k + 1), std::vector<bool>(n, true), std::vector<interval>(n, interval(-1.0, 1.0)),
            mass};
}

// A measure on X at one time: the states free where the box is not a point.
measure_support at_time(const scaled_problem& S, const std::string& name, const interval& times,
                        const std::vector<interval>& box, const std::vector<bool>& fixed, const interval& mass)
{
    const int n = S.coordinates;
    measure_support m{name, std::vector<bool>(n, false), std::vector<interval>(n, interval(0.0)), mass};
    m.free[S.time()] = !times.isPoint();
    m.box[S.time()] = times;
    for (int i = 0; i < S.states; ++i) {
        m.free[S.state(i)] = !fixed[i];
        m.box[S.state(i)] = box[i];
    }
    return m;
}

polynomial at_tau(const polynomial& p, double tau) { return p.with_fixed(0, interval(tau)); }

bool reads_a_control(const scaled_problem& S, const polynomial& p)
{
    for (const auto& term : p.terms())
        for (int j = 0; j < S.controls; ++j)
            if (term.first[S.control(j)] != 0) return true;
    return false;
}

// Each slab's constraints on its measures: the path constraints on mu_k,
// those of the states alone also at the cut that ends it (the state there
// is the trajectory's at that time), the terminal ones on nu_k, and each
// budget over all the slabs' integrals.
void add_constraint_blocks(pieces_program& pieces)
{
    moment_program& program = pieces.program;
    const int K = static_cast<int>(pieces.slabs.size());
    for (int k = 0; k < K; ++k) {
        const scaled_problem& slab = pieces.slabs[k];
        for (const polynomial& g : slab.path_constraints) {
            add_localizing_block(program, pieces.occupation[k], g);
            if (k + 1 < K && !reads_a_control(slab, g)) add_localizing_block(program, pieces.face[k], at_tau(g, 1.0));
        }
        if (pieces.terminal[k] >= 0)
            for (const polynomial& g : slab.terminal_constraints)
                add_localizing_block(program, pieces.terminal[k], restricted(g, program.measures[pieces.terminal[k]]));
    }
    const scaled_problem& first = pieces.slabs.front();
    for (std::size_t i = 0; i < first.integrands.size(); ++i) {
        std::vector<integrand_part> parts;
        for (int k = 0; k < K; ++k) parts.push_back({pieces.occupation[k], pieces.slabs[k].integrands[i]});
        add_budget_block(program, parts, pieces.initial, first.budgets[i]);
    }
}

} // namespace

pieces_program time_pieces_relaxation(const scaled_problem& S, const std::vector<double>& cuts, int order)
{
    if (S.discount) throw std::invalid_argument("pieces of time take no infinite horizon");
    const int K = static_cast<int>(cuts.size()) - 1;
    pieces_program pieces;
    pieces.cuts = cuts;
    moment_program& program = pieces.program;
    program.order = order;
    for (int k = 0; k < K; ++k) pieces.slabs.push_back(slab_problem(S, cuts[k], cuts[k + 1]));
    for (const scaled_problem& slab : pieces.slabs)
        if (order < least_order(slab)) throw std::invalid_argument("the order is below what the data need");

    const std::vector<interval> whole(S.states, interval(-1.0, 1.0));
    const std::vector<bool> none_fixed(S.states, false);
    auto add = [&program](measure_support m) {
        program.measures.push_back(std::move(m));
        return static_cast<int>(program.measures.size()) - 1;
    };
    pieces.initial = add(at_time(S, "nu0", interval(-1.0), S.initial, S.initial_fixed, interval(1.0)));
    std::vector<std::optional<interval>> ends;
    int ending = 0;
    for (int k = 0; k < K; ++k) {
        ends.push_back(end_times(pieces.slabs[k], k == K - 1));
        ending += ends.back() ? 1 : 0;
    }
    for (int k = 0; k < K; ++k) {
        pieces.occupation.push_back(add(occupation_of(pieces.slabs[k], k)));
        if (k + 1 < K) {
            // Every trajectory crosses a cut before the earliest end.
            const bool crossed = !S.earliest_end || cuts[k + 1] < S.earliest_end->inf();
            pieces.face.push_back(add(at_time(S, "rho" + std::to_string(k + 1), interval(1.0), whole, none_fixed,
                                              crossed ? interval(1.0) : interval(0.0, 1.0))));
        }
        pieces.terminal.push_back(
            ends[k] ? add(at_time(S, "nu" + std::to_string(k + 1), *ends[k], S.terminal, S.terminal_fixed,
                                  ending == 1 ? interval(1.0) : interval(0.0, 1.0)))
                    : -1);
    }
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e) add_unknowns(program, e);

    const int n = S.coordinates;
    std::vector<bool> time_and_states(n, true);
    for (int j = 0; j < S.controls; ++j) time_and_states[S.control(j)] = false;
    for (int k = 0; k < K; ++k) {
        const scaled_problem midpoint_data = midpoint_problem(pieces.slabs[k]);
        for (const exponents& alpha : monomials_up_to(most_test_degree(pieces.slabs[k], order), time_and_states)) {
            polynomial phi(n);
            phi.add_term(alpha, interval(1.0));
            linear_form row;
            add_moments(row, program, pieces.occupation[k], liouville_image(phi, midpoint_data), 1.0);
            if (k + 1 < K) add_moments(row, program, pieces.face[k], at_tau(phi, 1.0), -1.0);
            if (pieces.terminal[k] >= 0) {
                const measure_support& nu = program.measures[pieces.terminal[k]];
                add_moments(row, program, pieces.terminal[k], restricted(phi, nu, true), -1.0);
            }
            if (k == 0)
                add_moments(row, program, pieces.initial, restricted(phi, program.measures[pieces.initial], true), 1.0);
            else
                add_moments(row, program, pieces.face[k - 1], at_tau(phi, -1.0), 1.0);
            program.rows.push_back(std::move(row));
            program.rhs.push_back(0.0);
            program.row_test_function.push_back(alpha);
            pieces.row_slab.push_back(k);
        }
    }
    linear_form mass;
    add_moments(mass, program, pieces.initial, polynomial::constant(n, interval(1.0)), 1.0);
    program.rows.push_back(std::move(mass));
    program.rhs.push_back(1.0);
    program.row_test_function.emplace_back();
    pieces.row_slab.push_back(-1);

    linear_form cost;
    for (int k = 0; k < K; ++k) {
        add_moments(cost, program, pieces.occupation[k], pieces.slabs[k].running_cost, 1.0);
        if (pieces.terminal[k] >= 0)
            add_moments(cost, program, pieces.terminal[k],
                        restricted(pieces.slabs[k].terminal_cost, program.measures[pieces.terminal[k]], true), 1.0);
    }
    program.cost.assign(program.unknowns.size(), 0.0);
    for (const auto& [j, c] : cost) program.cost[j] = c;
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e) add_blocks(program, e);
    add_constraint_blocks(pieces);
    return pieces;
}

std::vector<polynomial> slab_functions(const pieces_program& pieces, const std::vector<double>& w)
{
    return dual_polynomials(pieces.program, pieces.row_slab, static_cast<int>(pieces.slabs.size()), w);
}

std::vector<polynomial> piece_residuals(const pieces_program& pieces, const std::vector<polynomial>& W)
{
    const moment_program& program = pieces.program;
    std::vector<polynomial> residual(program.measures.size());
    const int K = static_cast<int>(pieces.slabs.size());
    residual[pieces.initial] = restricted(W.front(), program.measures[pieces.initial]);
    for (int k = 0; k < K; ++k) {
        const scaled_problem& slab = pieces.slabs[k];
        residual[pieces.occupation[k]] = slab.running_cost + liouville_image(W[k], slab);
        if (k + 1 < K) residual[pieces.face[k]] = at_tau(W[k + 1], -1.0) - at_tau(W[k], 1.0);
        if (pieces.terminal[k] >= 0) {
            const measure_support& nu = program.measures[pieces.terminal[k]];
            residual[pieces.terminal[k]] = restricted(slab.terminal_cost - W[k], nu);
        }
    }
    return residual;
}

proof_terms prove_pieces(const pieces_program& pieces, const std::vector<polynomial>& W,
                         const std::vector<symmetric_matrix>& gram)
{
    return prove_residuals(pieces.program, piece_residuals(pieces, W), gram);
}

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct pieces_outcome {
    moment_round round;
    std::vector<polynomial> W;
    std::vector<double> running_terms; // per slab, in the cost's units
    bool solved = false;
};

// A program built, not yet eliminated: what it would take.
struct pieces_candidate {
    scaled_problem S;
    pieces_program pieces;
    int order = 0;
    double fewest_free = 0.0; // the unknowns less the rows
    double work = 0.0;        // program_work
};

pieces_candidate built(const scaled_problem& S, const std::vector<double>& cuts, int order)
{
    pieces_candidate c{S, time_pieces_relaxation(S, cuts, order), order, 0.0, 0.0};
    const moment_program& program = c.pieces.program;
    c.fewest_free = static_cast<double>(program.unknowns.size()) - static_cast<double>(program.rows.size());
    c.work = program_work(program);
    return c;
}

// Slabs' blocks are a single polynomial's size each, so CSDP takes more of
// their moments in the same time (measured: 7,687 moments of order 3 in 19
// slabs, 81 s and 0.5 GB; the pace guards the time).
bool too_large(const pieces_candidate& c, const moment_options& options)
{
    return c.fewest_free > 4 * options.most_sdp_variables;
}

// Why the candidate is not begun; empty where it fits.
std::string why_not_begun(const pieces_candidate& c, const moment_options& options, double seconds_left,
                          const sdp_pace& pace)
{
    std::ostringstream why;
    why.precision(3);
    if (too_large(c, options))
        why << "has " << static_cast<long>(c.fewest_free) << " free moments, more than "
            << 4 * options.most_sdp_variables;
    else if (std::isfinite(options.max_seconds) && pace.predicted(c.work) > seconds_left)
        why << "would take about " << pace.predicted(c.work) << " s at this machine's pace, more than the "
            << seconds_left << " s left";
    return why.str();
}

pieces_outcome solve_pieces(const pieces_candidate& c, const moment_options& options, double seconds_left,
                            std::ostream* progress)
{
    pieces_outcome out;
    moment_round& round = out.round;
    const pieces_program& pieces = c.pieces;
    const moment_program& program = pieces.program;
    round.order = c.order;
    round.slabs = static_cast<int>(pieces.cuts.size()) - 1;
    const solved_program solved = solve_program(program, options, seconds_left, progress, round);
    if (!solved.usable) return out;

    const auto proof_start = clock_type::now();
    out.W = slab_functions(pieces, row_multipliers(program, solved.E, solved.sdp, solved.solution));
    const proof_terms proof = prove_pieces(pieces, out.W, gram_per_block(solved.sdp, solved.solution));
    round.proved_bound = proof.bound;
    round.start_term = proof.terms[pieces.initial].inf();
    round.running_term = 0.0;
    round.terminal_term = 0.0;
    for (std::size_t k = 0; k < pieces.slabs.size(); ++k) {
        out.running_terms.push_back(proof.terms[pieces.occupation[k]].inf());
        round.running_term += out.running_terms.back();
        if (pieces.terminal[k] >= 0) round.terminal_term += proof.terms[pieces.terminal[k]].inf();
    }
    round.proof_seconds = seconds_since(proof_start);
    out.solved = true;
    return out;
}

void report_round(std::ostream& out, const moment_round& r)
{
    out << "occlp: order " << r.order << ", " << r.slabs << (r.slabs == 1 ? " slab" : " slabs") << ": SDP of "
        << r.sdp_variables << " moments, blocks up to " << r.largest_block;
    if (std::isnan(r.sdp_value)) {
        out << ": " << r.solver_status << " after " << std::setprecision(3) << r.sdp_seconds << " s\n";
        return;
    }
    out << std::setprecision(12) << ", value " << r.sdp_value << " in " << std::setprecision(3) << r.sdp_seconds
        << " s; proved " << std::setprecision(12) << r.proved_bound << " in " << std::setprecision(3)
        << r.proof_seconds << " s\n";
}

// The slabs ranked from the one whose running term costs the bound most.
std::vector<std::size_t> weakest_first(const std::vector<double>& running_terms)
{
    std::vector<std::size_t> rank(running_terms.size());
    for (std::size_t k = 0; k < rank.size(); ++k) rank[k] = k;
    std::stable_sort(rank.begin(), rank.end(),
                     [&](std::size_t a, std::size_t b) { return running_terms[a] < running_terms[b]; });
    return rank;
}

// The cuts with the given number of the weakest slabs halved.
std::vector<double> split_weakest(const std::vector<double>& cuts, const std::vector<double>& running_terms,
                                  std::size_t how_many)
{
    const std::vector<std::size_t> rank = weakest_first(running_terms);
    std::vector<bool> halved(running_terms.size(), false);
    for (std::size_t j = 0; j < std::min(how_many, rank.size()); ++j) halved[rank[j]] = true;
    std::vector<double> split{cuts.front()};
    for (std::size_t k = 0; k < running_terms.size(); ++k) {
        if (halved[k]) split.push_back((cuts[k] + cuts[k + 1]) / 2.0);
        split.push_back(cuts[k + 1]);
    }
    return split;
}

// A shift puts the cuts where the best path known changes regime, then
// moves each to where the proved bound is highest nearby: a kink of the
// value function in time (a state bound begins to bind, a control
// switches) costs the slab it falls in, and a cut on it takes the cost
// away. Measured on Bryson-Denham at order 3: cut at its junctions 0.3 and
// 0.7, 3 slabs prove 5e-9 below the optimum in 0.14 s, 16 equal slabs
// 5.5e-5 in 11 s; a cut 0.002 off the junction loses 6e-6 (order 4).
// Shifting the weakest slab's cut without a path gained on Goddard's
// rocket but lost Rayleigh's problem 4e-3 in 60 s: the best place of a cut
// at a low order is not the best at the next.
enum class move { split, raise, shift };

// A program to solve next: its partition, its order, the move that made
// it from the best one so far and the share of that move's last gain it
// may expect (a split of some of the slabs, their share).
struct plan {
    std::vector<double> cuts;
    int order = 0;
    move by = move::split;
    double share = 1.0;
    bool last_resort = false; // tried only where nothing else fits
};

// A shift's programs, each a solve with one cut moved: a few, shared by
// its cuts (at least 2 each), so that it costs what a few rounds cost; and
// how far from the path's time a cut moves, in the scaled time (2 % of the
// horizon: the path's times are known to its pieces, 1/124 of it on
// Bryson-Denham). A path of more events than most_events changes regime
// too often for a few kinks (a control that chatters): no cuts are put
// there.
constexpr int shift_probes = 12;
constexpr double shift_reach = 0.04;
constexpr std::size_t most_events = 8;

// What the last round of a split and of a raise gained (a shift is made
// once and keeps none): +inf where a move was not yet tried (so each is
// tried once), -inf where its solve failed. A small
// gain says the bound is near its limit only once both moves were tried
// (at order 1, splitting gains nothing; in one slab, a kink stops the
// orders).
struct move_gains {
    double split = HUGE_VAL, raise = HUGE_VAL;
    double& of(move m) { return m == move::split ? split : raise; }
    double of(move m) const { return m == move::split ? split : raise; }
    bool usable(move m) const { return of(m) > -HUGE_VAL; }
    bool both_tried() const { return std::isfinite(split) && std::isfinite(raise); }
};

// The cuts with every other inner cut dropped: adjacent slabs merged in
// pairs.
std::vector<double> merged_pairs(const std::vector<double>& cuts)
{
    std::vector<double> coarser;
    for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) coarser.push_back(cuts[k]);
    coarser.push_back(cuts.back());
    return coarser;
}

// Where a shift tries its cut next, given the positions tried and their
// proved bounds (sorted by position): halfway to the end of the span on a
// side of the best where nothing was tried, then the top of the parabola
// through the best and its neighbours (a kink's loss grows about as the
// square of the cut's distance to it), halfway into the wider side where
// that top is not well inside; none once the best's neighbours are closer
// than a millionth of the span.
std::optional<double> next_cut_position(const std::vector<std::pair<double, double>>& tried, double lo, double hi)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < tried.size(); ++i)
        if (tried[i].second > tried[best].second) best = i;
    const double x = tried[best].first;
    const double left = best > 0 ? tried[best - 1].first : lo;
    const double right = best + 1 < tried.size() ? tried[best + 1].first : hi;
    const double least = 1e-6 * (hi - lo);
    if (right - left < least) return std::nullopt;
    const bool open_left = best == 0 && x - lo > least, open_right = best + 1 == tried.size() && hi - x > least;
    if (open_left || open_right) {
        if (open_left && (!open_right || x - lo >= hi - x)) return (lo + x) / 2.0;
        return (x + hi) / 2.0;
    }
    const double wider_half = x - left >= right - x ? (left + x) / 2.0 : (x + right) / 2.0;
    if (best == 0 || best + 1 == tried.size()) return wider_half;
    const double fl = tried[best - 1].second, f = tried[best].second, fr = tried[best + 1].second;
    const double dl = x - left, dr = right - x;
    // The parabola's top, from the divided differences through the three.
    const double slope_left = (f - fl) / dl, slope_right = (fr - f) / dr;
    const double curvature = (slope_right - slope_left) / (dl + dr);
    if (!(curvature < 0.0)) return wider_half;
    const double top = x - (slope_left * dr + slope_right * dl) / (dl + dr) / (2.0 * curvature);
    const double keep = 0.01 * (right - left);
    if (!(top > left + keep && top < right - keep) || std::abs(top - x) < keep) return wider_half;
    return top;
}

// The programs that may come next from the best one, each move's in the
// order they are tried, the first that fits taken: a raise of the order,
// splits (below), and where none of those fits, a raise in slabs merged in
// pairs (Goddard's rocket gains by order 4 in one slab what no split of
// order 3 gives). The splits: every slab halved (measured: doubling them all
// reaches the bound of 16 equal slabs at order 3, Bryson-Denham 2.5e-4
// below in 11 s, in a few cheap rounds, where halving one a round pays a
// whole round per slab), the weakest half of them, the weakest one.
std::vector<plan> next_plans(const std::vector<double>& cuts, int order, const std::vector<double>& running_terms,
                             const move_gains& gains, int last_order)
{
    std::vector<plan> plans, merged;
    if (gains.usable(move::raise) && (last_order <= 0 || order < last_order)) {
        plans.push_back({cuts, order + 1, move::raise, 1.0, false});
        for (std::vector<double> coarser = cuts; coarser.size() > 2;) {
            coarser = merged_pairs(coarser);
            // A merge gives up what the splits had gained (measured: a raise
            // in merged slabs chosen beside a split lost Rayleigh 5e-3).
            merged.push_back({coarser, order + 1, move::raise,
                              static_cast<double>(coarser.size() - 1) / static_cast<double>(cuts.size() - 1), true});
        }
    }
    if (gains.usable(move::split)) {
        const std::size_t slabs = running_terms.size();
        for (std::size_t n = slabs; n >= 1; n = n > 1 ? (n + 1) / 2 : 0) {
            plans.push_back({split_weakest(cuts, running_terms, n), order, move::split,
                             static_cast<double>(n) / static_cast<double>(slabs), false});
            if (n == 1) break;
        }
    }
    for (plan& p : merged) plans.push_back(std::move(p));
    return plans;
}

// One solve: its partition and order marked as begun, its round recorded,
// the pace measured.
pieces_outcome recorded_round(const pieces_candidate& c, const moment_options& options, const round_clock& clock,
                           sdp_pace& pace, std::vector<std::pair<std::vector<double>, int>>& solved,
                           moment_result& result, std::ostream* progress)
{
    solved.emplace_back(c.pieces.cuts, c.order);
    pieces_outcome o = solve_pieces(c, options, clock.seconds_left(), progress);
    pace.measured(c.work, o.round.sdp_seconds + o.round.proof_seconds);
    result.history.push_back(o.round);
    if (progress) report_round(*progress, o.round);
    return o;
}

// What a shift proved best, and its cuts; unsolved where its first
// program was not (that program's outcome then).
struct shift_outcome {
    pieces_outcome best;
    std::vector<double> cuts;
};

// The cuts at the path's events (in the scaled time), at the given order,
// then each cut in turn tried at its share of shift_probes positions within
// shift_reach of where it is (and a 64th of its slabs' span from their
// other ends), kept where it proves more.
shift_outcome cuts_on_events(const scaled_problem& S, const std::vector<double>& cuts, int order,
                             const moment_options& options, const round_clock& clock, sdp_pace& pace,
                             std::vector<std::pair<std::vector<double>, int>>& solved, moment_result& result,
                             std::ostream* progress)
{
    shift_outcome out{recorded_round(built(S, cuts, order), options, clock, pace, solved, result, progress), cuts};
    if (!out.best.solved) return out;
    const int probes = std::max(2, shift_probes / static_cast<int>(cuts.size() - 2));
    for (std::size_t face = 1; face + 1 < cuts.size(); ++face) {
        const std::vector<double> from = out.cuts;
        const double margin = (from[face + 1] - from[face - 1]) / 64.0;
        const double lo = std::max(from[face - 1] + margin, from[face] - shift_reach);
        const double hi = std::min(from[face + 1] - margin, from[face] + shift_reach);
        std::vector<std::pair<double, double>> tried{{from[face], out.best.round.proved_bound}};
        for (int probe = 0; probe < probes; ++probe) {
            const std::optional<double> at = next_cut_position(tried, lo, hi);
            if (!at || stop_requested()) break;
            std::vector<double> moved = from;
            moved[face] = *at;
            const pieces_candidate c = built(S, moved, order);
            if (!why_not_begun(c, options, clock.seconds_left(), pace).empty()) return out;
            pieces_outcome o = recorded_round(c, options, clock, pace, solved, result, progress);
            if (!o.solved) return out;
            const double bound = o.round.proved_bound;
            tried.insert(std::upper_bound(tried.begin(), tried.end(), std::make_pair(*at, bound)), {*at, bound});
            if (bound > out.best.round.proved_bound) {
                out.best = std::move(o);
                out.cuts = std::move(moved);
            }
        }
    }
    return out;
}

// The path's events as cuts of the scaled time, each inside (-1, 1) and a
// 64th of the horizon from the next; nullopt where none is, or more than
// most_events.
std::optional<std::vector<double>> event_cuts(const std::vector<double>& times, double horizon)
{
    if (times.size() > most_events) return std::nullopt;
    std::vector<double> cuts{-1.0};
    for (const double t : times) {
        const double tau = -1.0 + 2.0 * t / horizon;
        if (tau - cuts.back() >= 2.0 / 64.0 && 1.0 - tau >= 2.0 / 64.0) cuts.push_back(tau);
    }
    if (cuts.size() < 2) return std::nullopt;
    cuts.push_back(1.0);
    return cuts;
}

} // namespace

void solve_time_pieces(const control_problem& P, const moment_options& options, moment_result& result,
                       std::ostream* progress)
{
    if (options.pieces < 0) throw std::invalid_argument("the number of pieces must be at least 1");
    const bool refine = options.pieces == 0;
    round_clock clock(options);
    sdp_pace pace;
    move_gains gains;
    if (!refine) gains.split = 0.0;
    std::vector<double> best_running_terms;
    std::vector<std::pair<std::vector<double>, int>> solved; // partitions and orders begun, not begun again
    // The path's events are asked for once: where more time is given (the
    // run sought its path there), where the rounds would end by their own
    // rules (the run seeks it then), or without a time limit before the
    // rounds grow long (below). Their plan waits until it is begun.
    bool events_asked = false;
    std::optional<plan> on_events;
    const auto ask_for_events = [&] {
        if (!refine || events_asked || !options.path_events || result.best_order == 0) return false;
        events_asked = true;
        const std::optional<std::vector<double>> cuts = event_cuts(options.path_events(result), P.horizon);
        if (cuts) on_events = plan{*cuts, result.best_order, move::shift};
        return cuts.has_value();
    };
    int not_rising = 0;
    std::vector<plan> plans{{equal_slabs(refine ? 1 : options.pieces), std::max(1, options.first_order), move::split}};
    bool first = true;
    move streak_move = move::split;
    int streak = 0; // moves of streak_move in a row
    for (;;) {
        if (std::string why = clock.why_no_next_round(result); !why.empty()) {
            result.stopped_because = std::move(why);
            break;
        }
        if (clock.lengthened_once()) ask_for_events();
        // At the best order, or one below where that does not fit
        // (Lotka-Volterra fishing: its events at order 3 prove 1.344068 in
        // 0.7 s, 4 equal slabs of order 4 1.343890 in 23 s).
        if (on_events) {
            for (const int order : {result.best_order - 1, result.best_order}) {
                if (order < 1) continue;
                on_events->order = order;
                plans.insert(plans.begin(), *on_events);
            }
        }
        // The path's events where they fit; otherwise of each move's first
        // plan that fits in the time left, the one that may gain the most
        // per second (its move's last gain, over the time its size
        // predicts); an untried move first, the quicker first among those.
        std::optional<pieces_candidate> chosen;
        plan chosen_plan;
        double best_rate = -HUGE_VAL, best_seconds = HUGE_VAL;
        std::string why_none;
        bool fits[3] = {false, false, false}, too_long = false;
        for (plan& p : plans) {
            const bool shift = p.by == move::shift;
            if (fits[static_cast<int>(p.by)] || (p.last_resort && chosen)) continue;
            if (std::find(solved.begin(), solved.end(), std::make_pair(p.cuts, p.order)) != solved.end()) continue;
            if (options.last_order > 0 && p.order > options.last_order) {
                why_none = "the last order asked for was solved";
                continue;
            }
            const std::optional<scaled_problem> S = scaled_at_least(P, p.order);
            if (!S) continue;
            if (const std::string why = beyond_the_solver(*S); !why.empty()) {
                if (result.history.empty()) throw std::invalid_argument(why);
                why_none = "the program of order " + std::to_string(p.order) + ": " + why;
                continue;
            }
            pieces_candidate c = built(*S, p.cuts, p.order);
            // A shift that does not fit is no reason the run stops.
            if (shift && !why_not_begun(c, options, clock.seconds_left(), pace).empty()) continue;
            if (const std::string why = why_not_begun(c, options, clock.seconds_left(), pace); !why.empty()) {
                too_long = too_long || !too_large(c, options);
                why_none = "the program of order " + std::to_string(p.order) + " in " +
                           std::to_string(p.cuts.size() - 1) + (p.cuts.size() == 2 ? " slab " : " slabs ") + why;
                continue;
            }
            if (shift) {
                chosen = std::move(c);
                chosen_plan = p;
                break;
            }
            fits[static_cast<int>(p.by)] = true;
            const double seconds = std::isnan(pace.predicted(c.work)) ? 0.0 : pace.predicted(c.work);
            // A move's last gain grows stale while the other is made: after
            // three of one, the other where it fits (measured: Lotka-Volterra
            // split at order 2 to 24 slabs, 1.3409, where order 4 in 4 slabs
            // proves 1.3439).
            const bool stale = streak >= 3 && p.by != streak_move && !p.last_resort;
            const double rate = stale ? HUGE_VAL : gains.of(p.by) * p.share / std::max(seconds, 1e-3);
            if (rate > best_rate || (rate == best_rate && seconds < best_seconds)) {
                best_rate = rate;
                best_seconds = seconds;
                chosen = std::move(c);
                chosen_plan = p;
            }
        }
        if (!chosen) {
            if (too_long && clock.lengthened(result)) continue;
            if (ask_for_events()) continue;
            result.stopped_because =
                why_none.empty() ? "neither a finer partition nor a higher order is left" : why_none;
            break;
        }
        const bool shift = chosen_plan.by == move::shift;
        // Without a time limit the rules end the rounds late (Bryson-Denham
        // at order 4 in 20 slabs, after 6 minutes): the path is asked for
        // where a round would take longer than all before it, once they
        // took a second (before, the orders are too low to place a cut:
        // at order 1 its best place is anywhere).
        const double spent = clock.seconds_spent();
        if (!shift && !std::isfinite(options.max_seconds) && spent >= 1.0 && best_seconds > spent &&
            ask_for_events())
            continue;
        if (!first && !shift) {
            streak = chosen_plan.by == streak_move ? streak + 1 : 1;
            streak_move = chosen_plan.by;
        }
        pieces_outcome outcome;
        if (shift) {
            on_events.reset();
            shift_outcome s =
                cuts_on_events(chosen->S, chosen_plan.cuts, chosen->order, options, clock, pace, solved, result,
                               progress);
            outcome = std::move(s.best);
            chosen_plan.cuts = std::move(s.cuts);
        } else {
            outcome = recorded_round(*chosen, options, clock, pace, solved, result, progress);
        }
        const int slabs = static_cast<int>(chosen_plan.cuts.size()) - 1;
        if (!outcome.solved) {
            result.stopped_because = "at order " + std::to_string(chosen->order) + " in " + std::to_string(slabs) +
                                     " slabs: " + outcome.round.solver_status;
            if (!refine || result.best_order == 0) break;
            // A round the time limit stopped says nothing of its move.
            if (clock.seconds_left() > 0.0 && !shift) gains.of(chosen_plan.by) = -HUGE_VAL;
            plans = next_plans(result.slab_cuts, result.best_order, best_running_terms, gains, options.last_order);
            continue;
        }
        const double bound = outcome.round.proved_bound;
        const double gain = bound - result.hierarchy_bound;
        if (!first && !shift) gains.of(chosen_plan.by) = std::max(0.0, gain) / chosen_plan.share;
        first = false;
        const bool rose = bound > result.hierarchy_bound;
        if (rose) {
            result.hierarchy_bound = bound;
            result.best_order = chosen->order;
            result.slab_cuts = chosen_plan.cuts;
            result.slab_functions = outcome.W;
            result.slab_running_terms = outcome.running_terms;
            result.value_function = outcome.W.front();
            best_running_terms = outcome.running_terms;
            not_rising = 0;
        } else if (!chosen_plan.last_resort && !shift) {
            // A raise in merged slabs may prove less than the finer slabs
            // and still say nothing of the solver's accuracy.
            ++not_rising;
        }
        if (refine)
            plans = next_plans(result.slab_cuts, result.best_order, best_running_terms, gains, options.last_order);
        else
            plans = {{chosen_plan.cuts, chosen->order + 1, move::raise, 1.0}};
        // Only a round that rose says how far the bound still is.
        bool below_tolerance = false;
        if (rose && result.history.size() > 1) {
            result.estimated_gap = gains.both_tried() ? std::max({0.0, outcome.round.sdp_value - bound, gain})
                                                      : HUGE_VAL;
            below_tolerance = result.estimated_gap <= options.tolerance;
        }
        const bool stalled = not_rising >= (refine ? 2 : 1);
        if ((below_tolerance || stalled) && ask_for_events()) {
            not_rising = 0;
            continue;
        }
        if (below_tolerance) {
            result.stopped_because = "the estimated gap is below the tolerance";
            result.stopped_by_estimate = true;
            break;
        }
        if (stalled) {
            result.stopped_because = "the proved bound stopped rising: the solver's accuracy limits it";
            break;
        }
    }
}

} // namespace occlp
