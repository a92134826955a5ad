#include "occlp/bracket/upper_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "occlp/bracket/bang_bang.h"
#include "occlp/bracket/search_starts.h"
#include "occlp/expression/point_function.h"
#include "occlp/interval/decimal_bounds.h"

namespace occlp {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the proof refused the control for its states outside their
// bounds, or the search let them out.
bool leaves_state_bounds(const upper_bound_result& r)
{
    return !r.proved && (r.found.bound_miss > 0.0 || r.why_not.find("may leave its bounds") != std::string::npos);
}

// Whether the proof refused the control for a path, terminal or integral
// constraint, or the search let one fail.
bool fails_a_constraint(const upper_bound_result& r)
{
    return !r.proved && (r.found.constraint_miss > 0.0 || r.why_not.find("constraint ") != std::string::npos);
}

// Constant controls at a quarter and at three quarters of each control's
// bounds, every combination (of the first three controls; the others at
// their middle).
std::vector<std::vector<double>> quarter_levels(const control_problem& P)
{
    const auto U = P.controls();
    std::vector<std::vector<double>> levels{{}};
    for (std::size_t j = 0; j < U.size(); ++j) {
        std::vector<std::vector<double>> longer;
        for (const std::vector<double>& level : levels)
            for (const double share : j < 3 ? std::vector<double>{0.25, 0.75} : std::vector<double>{0.5}) {
                longer.push_back(level);
                longer.back().push_back(U[j].bounds.inf() + share * U[j].bounds.width());
            }
        levels = longer;
    }
    return levels;
}

// What the search takes for an infinite horizon: the horizon cut at T =
// 10 / rho (at most 100), where the discount has brought the weight to
// e^-10, the discounted running cost; the proof adds the tail after T.
control_problem truncated(const control_problem& P)
{
    if (!P.infinite_horizon()) return P;
    control_problem cut = P;
    const double rho = P.discount->mid();
    cut.horizon = switching_time(std::clamp(10.0 / rho, 1.0, 100.0));
    const expression decay = expression::parsed("exp(-" + shortest_decimal(rho) + "*" + time_variable + ")");
    cut.running_cost = expression::combined('*', decay, P.running_cost);
    cut.discount.reset();
    return cut;
}

double narrowest_state_width(const control_problem& P)
{
    double narrowest = std::numeric_limits<double>::infinity();
    for (const state_variable& x : P.states) narrowest = std::min(narrowest, x.bounds.width());
    return narrowest;
}

// The collocation keeps the boxes and the ends alone, on a finite horizon:
// its controls would break the other constraints, which the proof checks.
bool collocation_takes(const control_problem& P) { return !P.has_constraints() && !P.infinite_horizon(); }

} // namespace

upper_bound_result certified_upper_bound(const control_problem& P, const control_guide& guide, deadline until,
                                         const std::optional<found_control>& initial)
{
    upper_bound_result result;
    // The search sees doubles only; its control, kept inside the decimals'
    // bounds, is proved on the problem as written.
    const control_problem on_doubles = truncated(P).on_doubles_inside();
    // One search and the proof of its control; false, with the reason, when
    // the search finds none.
    auto search_and_prove = [&](const search_options& options, const control_guide& from = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        try {
            result.found = search_control(on_doubles, from ? from : guide, options);
        } catch (const std::exception& error) {
            result.why_not = error.what();
            result.search_seconds += seconds_since(start);
            return false;
        }
        result.search_seconds += seconds_since(start);
        // A control whose simulation leaves the state bounds by more than
        // its error is refused by the proof too, after it tried ever
        // shorter steps along the whole path (seconds): the margins below
        // take it from here.
        if (result.found.bound_miss > 1e-9 * narrowest_state_width(P)) {
            result.proof = proved_cost{};
            result.proved = false;
            result.why_not = "the simulated states leave their bounds by " + shortest_decimal(result.found.bound_miss);
            return true;
        }
        const auto proof_start = std::chrono::steady_clock::now();
        result.proof = prove_as_bang_bang_where_needed(P, result.found.start, result.found.control, until);
        if (result.proof.proved) result.found.control = result.proof.at_middle;
        result.proof_seconds += seconds_since(proof_start);
        result.proved = result.proof.proved;
        result.value = result.proof.value;
        result.why_not = result.proof.why_not;
        return true;
    };
    // Where the collocation follows, the shooting searches have half of
    // what is left: SLSQP on pieces of free length may run to its limits
    // (the rocket with 1/m as a state, 49 s) and leave the collocation,
    // which finds the rocket's control in 2 s, nothing.
    const auto now = std::chrono::steady_clock::now();
    const deadline searching =
        collocation_takes(P) && until != deadline::max() && until > now ? now + (until - now) / 2 : until;
    search_options options;
    options.until = searching;
    options.from = initial;
    if (!search_and_prove(options)) {
        if (collocation_takes(P)) improve_by_collocation(P, search_starts(on_doubles, guide, initial, nullptr), until, result);
        return result;
    }
    // A constraint may wall the first control off from the target (a path
    // that must go around an obstacle, and SLSQP stops where the miss is
    // locally least): constant controls at a quarter and three quarters of
    // their bounds start the search again, and the first that meets the
    // end and the constraints is kept.
    auto infeasible = [](const found_control& found) {
        return found.terminal_miss >= 1e-6 || found.constraint_miss > 0.0;
    };
    if (P.has_constraints() && infeasible(result.found)) {
        const upper_bound_result first = result;
        bool met = false;
        for (const std::vector<double>& level : quarter_levels(on_doubles)) {
            if (std::chrono::steady_clock::now() >= searching) break;
            const control_guide constant = [level](double, const std::vector<double>&) { return level; };
            if (search_and_prove(options, constant) && !infeasible(result.found)) {
                met = true;
                break;
            }
        }
        if (!met) {
            const double searched = result.search_seconds, proving = result.proof_seconds;
            result = first;
            result.search_seconds = searched;
            result.proof_seconds = proving;
        }
    }
    // Where the optimum runs along a state bound, the penalty lets the
    // states pass it a little and the proof refuses them: the bounds become
    // constraints kept with a margin, searched again from the last control
    // with the margin ten times wider while the states still leave (between
    // the simulation's steps, or by the enclosures' width).
    // A search that set controls aside for leaving the bounds may have
    // proved a poorer one: the better proved bound is kept.
    // A path, terminal or integral constraint that the proof refuses (the
    // enclosures' width, or the search's steps) is kept by ten times more.
    upper_bound_result best = result;
    double margin = 1e-7;
    for (bool first = true; std::chrono::steady_clock::now() < searching; first = false) {
        const bool bounds = (leaves_state_bounds(result) || (first && result.found.left_bounds)) && margin <= 1e-4;
        const bool constraints = fails_a_constraint(result) && options.constraint_margin < 1e-3;
        if (!bounds && !constraints) break;
        if (bounds) {
            options.bound_margin = margin;
            margin *= 10;
        }
        if (constraints) options.constraint_margin *= 10;
        options.from = result.found;
        if (!search_and_prove(options)) break;
        if (result.proved && (!best.proved || result.value < best.value)) best = result;
    }
    best.search_seconds = result.search_seconds;
    best.proof_seconds = result.proof_seconds;
    upper_bound_result out = best.proved ? best : result;
    // Collocation from many starts, where it proves a lower bound.
    if (collocation_takes(P)) improve_by_collocation(P, search_starts(on_doubles, guide, initial, &out.found), until, out);
    return out;
}

control_guide feedback_of(const control_problem& P, std::function<double(double, const std::vector<double>&)> W)
{
    // This order of names (time, states, controls) is the layout of `point` below; the two must
    // change together.
    std::vector<std::string> names{time_variable};
    for (const state_variable& x : P.states) names.push_back(x.name);
    const auto U = P.controls();
    for (const control_variable& u : U) names.push_back(u.name);
    struct data {
        std::vector<point_function> f;
        point_function l;
    };
    // Shared, so that copies of the returned guide use one set of functions.
    auto d = std::make_shared<data>();
    for (const state_variable& x : P.states) d->f.emplace_back(x.dynamics, names);
    d->l = point_function(P.running_cost, names);
    const std::size_t n = P.states.size(), m = U.size();
    return [d, W, U, n, m](double t, const std::vector<double>& x) {
        std::vector<double> gradient(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The step grows with the state to stay clear of rounding: 1e-5 for |x| up to 1, 2e-3
            // at x = 200. W is thus also evaluated slightly beyond x.
            const double h = 1e-5 * std::max(1.0, std::fabs(x[i]));
            std::vector<double> up = x, down = x;
            up[i] += h;
            down[i] -= h;
            gradient[i] = (W(t, up) - W(t, down)) / (2 * h);
        }
        std::vector<double> point(1 + n + m);
        point[0] = t;
        std::copy(x.begin(), x.end(), point.begin() + 1);
        // Only the control slots change between grid points; the time and states are written once
        // above. A value that is not finite becomes +infinity, so it can never win the comparison
        // below.
        auto value = [&](const std::vector<double>& u) {
            std::copy(u.begin(), u.end(), point.begin() + 1 + static_cast<std::ptrdiff_t>(n));
            double v = d->l(point);
            for (std::size_t i = 0; i < n; ++i) v += gradient[i] * d->f[i](point);
            return std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
        };
        std::vector<double> lo, hi, best(m);
        for (const control_variable& u : U) {
            lo.push_back(u.bounds.inf());
            hi.push_back(u.bounds.sup());
        }
        // Fewer points per side as controls are added, since a round costs per_side^m evaluations:
        // 41 for one control, 169 for two, 125 for three.
        const int per_side = m == 1 ? 41 : m == 2 ? 13 : 5;
        for (int round = 0; round < 3; ++round) {
            double best_value = std::numeric_limits<double>::infinity();
            std::vector<int> index(m, 0);
            std::vector<double> u(m);
            for (bool more = true; more;) {
                for (std::size_t j = 0; j < m; ++j) u[j] = lo[j] + (hi[j] - lo[j]) * index[j] / (per_side - 1);
                const double v = value(u);
                if (v < best_value) {
                    best_value = v;
                    best = u;
                }
                more = false;
                // Counts like an odometer: with 13 points a side, index (12, 0) is followed by (0,
                // 1). After (12, 12) every digit wraps to 0 and `more` stays false, which ends the
                // round.
                for (std::size_t j = 0; j < m && !more; ++j) {
                    if (++index[j] < per_side)
                        more = true;
                    else
                        index[j] = 0;
                }
            }
            // The next box reaches one grid step to either side of the best point, cut to the
            // bounds. For bounds [-1, 1] and 41 points the step is 0.05; a best of 0.3 gives
            // [0.25, 0.35], with step 0.0025.
            for (std::size_t j = 0; j < m; ++j) {
                const double step = (hi[j] - lo[j]) / (per_side - 1);
                lo[j] = std::max(U[j].bounds.inf(), best[j] - step);
                hi[j] = std::min(U[j].bounds.sup(), best[j] + step);
            }
        }
        return best;
    };
}

control_guide guide_from_measure(const adaptive_result& result)
{
    const state_marginal marginal = x_marginal(result);
    return [marginal](double, const std::vector<double>& x) {
        // The slice that holds x, or the nearest one with mass.
        std::size_t best = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < marginal.ends.size() && i < marginal.mass.size(); ++i) {
            // A slice without mass has no mean control to offer, so a state in it takes that of
            // the nearest slice with mass.
            if (!(marginal.mass[i] > 0.0)) continue;
            // Zero inside the slice, otherwise the gap to its nearer end. At an end shared by two
            // slices with mass both give 0, and the strict comparison keeps the lower slice.
            const double distance = std::max({0.0, marginal.ends[i] - x[0], x[0] - marginal.ends[i + 1]});
            if (distance < nearest) {
                nearest = distance;
                best = i;
            }
        }
        return std::vector<double>{marginal.mean_control.empty() ? 0.0 : marginal.mean_control[best]};
    };
}

} // namespace occlp
