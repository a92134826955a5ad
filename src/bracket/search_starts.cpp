#include "occlp/bracket/search_starts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "occlp/bracket/bang_bang.h"
#include "occlp/bracket/direct_transcription.h"

namespace occlp {

namespace {

constexpr int start_pieces = 8;
// The distinct controls of the first mesh refined, the cheapest first.
constexpr std::size_t refined_starts = 2;
constexpr int fixed_end_intervals = 128;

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
    // The first mesh from every start; the starts that end on one local
    // optimum give it again, and only distinct ones go on.
    std::vector<found_control> scouted;
    for (std::size_t s = 0; s < starts.size() && std::chrono::steady_clock::now() < until; ++s) {
        collocation_options options;
        options.refinements = 0;
        options.until = share(starts.size() - s + refined_starts);
        std::optional<found_control> c = collocation_search(on_doubles, starts[s].start, starts[s].control, options);
        if (!c || !(c->terminal_miss < 1e-2) || !(c->bound_miss <= 0.0)) continue;
        c->stopped_because = starts[s].name;
        const bool seen = std::any_of(scouted.begin(), scouted.end(), [&](const found_control& other) {
            return std::fabs(other.simulated_cost - c->simulated_cost) <= 1e-7 * (1.0 + std::fabs(c->simulated_cost));
        });
        if (!seen) scouted.push_back(*c);
    }
    std::stable_sort(scouted.begin(), scouted.end(), [](const found_control& a, const found_control& b) {
        return a.simulated_cost < b.simulated_cost;
    });
    if (scouted.size() > refined_starts) scouted.resize(refined_starts);
    std::vector<found_control> found;
    for (std::size_t s = 0; s < scouted.size() && std::chrono::steady_clock::now() < until; ++s) {
        collocation_options options;
        options.until = share(scouted.size() - s);
        // A fixed end's proof integrates the pieces some ten times over
        // (Newton's steps and the Jacobians of the shooting): fewer pieces.
        const bool fixed_end = std::any_of(P.states.begin(), P.states.end(),
                                           [](const state_variable& x) { return x.terminal.is_point(); });
        if (fixed_end) options.most_intervals = fixed_end_intervals;
        std::optional<found_control> c = collocation_search(on_doubles, scouted[s].start, scouted[s].control, options);
        if (!c || !worth_proving(*c)) continue;
        c->stopped_because += ", started from " + scouted[s].stopped_because;
        found.push_back(*c);
    }
    best.search_seconds += seconds_since(search_start_time);
    std::stable_sort(found.begin(), found.end(), [](const found_control& a, const found_control& b) {
        return a.simulated_cost < b.simulated_cost;
    });
    const auto proof_start = std::chrono::steady_clock::now();
    int proofs = 0;
    for (found_control& c : found) {
        // A proved cost is at least about the simulated one: a proof is
        // worth its time where it may lower the bound by more than 1e-10.
        if ((best.proved && !(c.simulated_cost < best.value - 1e-10 * (1.0 + std::fabs(best.value)))) || proofs == 3 ||
            std::chrono::steady_clock::now() >= until)
            break;
        ++proofs;
        const proved_cost proof = prove_as_bang_bang_where_needed(P, c.start, c.control, until);
        if (!proof.proved || (best.proved && !(proof.value < best.value))) continue;
        best.proved = true;
        best.value = proof.value;
        best.why_not.clear();
        best.found = c;
        best.found.control = proof.control;
        best.proof = proof;
        break;
    }
    best.proof_seconds += seconds_since(proof_start);
}

} // namespace occlp
