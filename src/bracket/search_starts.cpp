#include "occlp/bracket/search_starts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>

#include "occlp/bracket/bang_bang.h"
#include "occlp/bracket/direct_transcription.h"

namespace occlp {

namespace {

constexpr int start_pieces = 8;
// The distinct controls of the first mesh refined, the cheapest first.
constexpr std::size_t refined_starts = 2;
constexpr int fixed_end_intervals = 128;

// The margins that keep the collocation's states inside their bounds, as
// shares of the bounds' widths: none first, then from the least, ten times
// wider each time.
constexpr double first_margin = 1e-7, widest_margin = 1e-4;

// A control of the collocation and the margin its states were kept by.
struct kept_inside {
    found_control found;
    double margin = 0.0;
};

// The collocation from `start` by `margin`, ten times wider while its
// control, simulated between the nodes, leaves the bounds (a state that
// runs along one, which the nodes alone keep).
std::optional<kept_inside> collocation_inside(const control_problem& P, const std::vector<double>& start,
                                              const time_control& guess, collocation_options options, double margin)
{
    for (;;) {
        options.bound_margin = margin;
        const std::optional<found_control> c = collocation_search(P, start, guess, options);
        if (!c) return std::nullopt;
        if (!(c->bound_miss > 0.0) || margin >= widest_margin || std::chrono::steady_clock::now() >= options.until)
            return kept_inside{*c, margin};
        margin = margin == 0.0 ? first_margin : 10 * margin;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double guessed_final_time(const control_problem& P)
{
    return P.earliest_end ? 0.5 * (*P.earliest_end + P.horizon) : P.horizon;
}

std::vector<double> middle_start(const control_problem& P)
{
    std::vector<double> x0;
    for (const state_variable& x : P.states) x0.push_back(x.initial.mid());
    return x0;
}

std::vector<double> clamped(const control_problem& P, std::vector<double> u)
{
    const auto U = P.controls();
    u.resize(U.size(), 0.0);
    for (std::size_t j = 0; j < U.size(); ++j) {
        if (!std::isfinite(u[j])) u[j] = U[j].bounds.mid();
        u[j] = std::clamp(u[j], U[j].bounds.inf(), U[j].bounds.sup());
    }
    return u;
}

// Constant values on `start_pieces` even pieces of [0, T].
time_control piecewise_constant(const control_problem& P, const std::vector<std::vector<double>>& values)
{
    const double T = guessed_final_time(P);
    time_control c;
    for (std::size_t k = 0; k <= values.size(); ++k)
        c.times.push_back(k == values.size() ? T : T * static_cast<double>(k) / static_cast<double>(values.size()));
    for (const auto& v : values) {
        c.at_start.push_back(v);
        c.at_end.push_back(v);
    }
    return c;
}

// The guide's closed loop, by piecewise-constant steps of its control.
time_control closed_loop(const control_problem& P, const control_guide& guide, const std::vector<double>& x0)
{
    const double T = guessed_final_time(P);
    std::vector<std::vector<double>> values;
    std::vector<double> x = x0;
    for (int k = 0; k < start_pieces; ++k) {
        const double t0 = T * k / start_pieces, t1 = T * (k + 1) / start_pieces;
        values.push_back(clamped(P, guide(t0, x)));
        const time_control piece = through_nodes({t0, t1}, {values.back(), values.back()});
        x = simulate_control(P, x, piece, 4).states.back();
    }
    return piecewise_constant(P, values);
}

} // namespace

std::vector<search_start> search_starts(const control_problem& P, const control_guide& guide,
                                        const std::optional<found_control>& user, const found_control* searched,
                                        int random)
{
    std::vector<search_start> starts;
    if (user && user->control.pieces() > 0) starts.push_back({"the initial control given", user->start, user->control});
    if (searched && searched->control.pieces() > 0)
        starts.push_back({"SLSQP's control", searched->start, searched->control});
    const std::vector<double> x0 = middle_start(P);
    if (guide) starts.push_back({"the relaxation's feedback", x0, closed_loop(P, guide, x0)});
    const auto U = P.controls();
    for (const double level : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        std::vector<double> u;
        for (const control_variable& v : U) u.push_back(v.bounds.inf() + level * v.bounds.width());
        starts.push_back({"a constant control", x0,
                          piecewise_constant(P, std::vector<std::vector<double>>(start_pieces, clamped(P, u)))});
    }
    // Seeded: a run is repeated exactly.
    std::mt19937 generator(20240611);
    for (int r = 0; r < random; ++r) {
        std::vector<std::vector<double>> values;
        for (int k = 0; k < start_pieces; ++k) {
            std::vector<double> u;
            for (const control_variable& v : U)
                u.push_back(std::uniform_real_distribution<double>(v.bounds.inf(), v.bounds.sup())(generator));
            values.push_back(clamped(P, u));
        }
        starts.push_back({"a random control", x0, piecewise_constant(P, values)});
    }
    return starts;
}

void improve_by_collocation(const control_problem& P, const std::vector<search_start>& starts, deadline until,
                            upper_bound_result& best)
{
    const control_problem on_doubles = P.on_doubles_inside();
    const auto search_start_time = std::chrono::steady_clock::now();
    // A share of what is left: `parts` more runs wait, and the proofs need
    // the other half.
    auto share = [&](std::size_t parts) {
        const auto now = std::chrono::steady_clock::now();
        return until == deadline::max() ? until : now + (until - now) / static_cast<long>(2 * parts);
    };
    // A fixed end's proof integrates the pieces some ten times over
    // (Newton's steps and the Jacobians of the shooting): fewer pieces.
    const bool fixed_end =
        std::any_of(P.states.begin(), P.states.end(), [](const state_variable& x) { return x.terminal.is_point(); });
    auto refining = [&](deadline by) {
        collocation_options options;
        options.until = by;
        if (fixed_end) options.most_intervals = fixed_end_intervals;
        return options;
    };
    // The first mesh from every start; the starts that end on one local
    // optimum give it again, and only distinct ones go on.
    std::vector<kept_inside> scouted;
    for (std::size_t s = 0; s < starts.size() && std::chrono::steady_clock::now() < until; ++s) {
        collocation_options options;
        options.refinements = 0;
        options.until = share(starts.size() - s + refined_starts);
        std::optional<kept_inside> c = collocation_inside(on_doubles, starts[s].start, starts[s].control, options, 0.0);
        if (!c || !(c->found.terminal_miss < 1e-2) || !(c->found.bound_miss <= 0.0)) continue;
        c->found.stopped_because = starts[s].name;
        const double cost = c->found.simulated_cost;
        const bool seen = std::any_of(scouted.begin(), scouted.end(), [&](const kept_inside& other) {
            return std::fabs(other.found.simulated_cost - cost) <= 1e-7 * (1.0 + std::fabs(cost));
        });
        if (!seen) scouted.push_back(*c);
    }
    auto cheaper = [](const kept_inside& a, const kept_inside& b) {
        return a.found.simulated_cost < b.found.simulated_cost;
    };
    std::stable_sort(scouted.begin(), scouted.end(), cheaper);
    if (scouted.size() > refined_starts) scouted.resize(refined_starts);
    std::vector<kept_inside> found;
    for (std::size_t s = 0; s < scouted.size() && std::chrono::steady_clock::now() < until; ++s) {
        const found_control& from = scouted[s].found;
        // A finer mesh follows the bounds closer between its nodes: its
        // margin starts from none again.
        std::optional<kept_inside> c =
            collocation_inside(on_doubles, from.start, from.control, refining(share(scouted.size() - s)), 0.0);
        if (!c || !worth_proving(c->found)) continue;
        c->found.stopped_because += ", started from " + from.stopped_because;
        found.push_back(*c);
    }
    best.search_seconds += seconds_since(search_start_time);
    std::stable_sort(found.begin(), found.end(), cheaper);
    const auto proof_start = std::chrono::steady_clock::now();
    int proofs = 0;
    for (kept_inside& c : found) {
        // A proved cost is at least about the simulated one: a proof is
        // worth its time where it may lower the bound by more than 1e-10.
        if ((best.proved && !(c.found.simulated_cost < best.value - 1e-10 * (1.0 + std::fabs(best.value)))) ||
            proofs == 3 || std::chrono::steady_clock::now() >= until)
            break;
        ++proofs;
        proved_cost proof = prove_as_bang_bang_where_needed(P, c.found.start, c.found.control, until);
        // Where the proof's boxes cross a bound that the control runs
        // along, the collocation keeps the states ten times farther inside
        // and its control is proved again: the narrowest margin of these
        // steps that the proof takes costs the least.
        while (!proof.proved && proof.why_not.find("may leave its bounds") != std::string::npos &&
               c.margin < widest_margin && std::chrono::steady_clock::now() < until) {
            const std::string from = c.found.stopped_because;
            const std::optional<kept_inside> wider =
                collocation_inside(on_doubles, c.found.start, c.found.control, refining(share(1)),
                                   c.margin == 0.0 ? first_margin : 10 * c.margin);
            if (!wider || !worth_proving(wider->found)) break;
            c = *wider;
            c.found.stopped_because = from;
            proof = prove_as_bang_bang_where_needed(P, c.found.start, c.found.control, until);
        }
        if (!proof.proved || (best.proved && !(proof.value < best.value))) continue;
        best.proved = true;
        best.value = proof.value;
        best.why_not.clear();
        best.found = c.found;
        if (c.margin > 0.0) {
            std::ostringstream margin;
            margin << c.margin;
            best.found.stopped_because += ", the states kept " + margin.str() + " of their bounds' widths inside";
        }
        best.found.control = proof.at_middle;
        best.proof = proof;
        break;
    }
    best.proof_seconds += seconds_since(proof_start);
}

} // namespace occlp
