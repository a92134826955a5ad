#include "occlp/bracket/upper_bound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "occlp/interval/domain.h"
#include "occlp/ode/vector_field.h"

namespace occlp {

namespace {

constexpr double time_grid = 1.0 / (1 << 20);
constexpr int most_pieces = 6;
constexpr int most_steps = 1000000;
// The longest span that the proof integrates in one call: 5000 steps of 0.02.
constexpr double chunk_length = 100.0;

// Steps of at most `longest` over the duration, at least one; at most
// most_steps, which a duration too long for `longest` reaches.
int steps_of(double duration, double longest)
{
    return static_cast<int>(std::clamp(std::ceil(duration / longest), 1.0, static_cast<double>(most_steps)));
}

double distance_outside(double v, const interval& box)
{
    return v < box.inf() ? box.inf() - v : v > box.sup() ? v - box.sup() : 0.0;
}

// The problem's data evaluated in doubles (the middle of the point
// enclosure), for the simulations that guide the guess.
class simulator {
public:
    simulator(const control_problem& P, deadline until)
        : P_(P), state_(P.states.front()), until_(until),
          // Steps of 0.01, or a 2000th of the horizon for a long one: a guide
          // needs no more.
          longest_step_(std::max(0.01, P.horizon / 2000))
    {
    }

    // The velocity f and the running cost l at (x, u).
    std::pair<double, double> rates(double x, double u)
    {
        box_[state_.name] = interval(x);
        box_[P_.control] = interval(u);
        return {middle(state_.dynamics.Evalue(box_)), middle(P_.running_cost.Evalue(box_))};
    }
    // The terminal cost at x.
    double m(double x)
    {
        box_[state_.name] = interval(x);
        return middle(P_.terminal_cost.Evalue(box_));
    }

    // The cost of the control from x0 by the classical Runge-Kutta method,
    // with a penalty for leaving the state bounds and for ending outside the
    // terminal box; +inf where the data are not finite.
    double cost(double x0, const piecewise_control& control)
    {
        if (std::chrono::steady_clock::now() > until_)
            throw std::runtime_error("the time limit passed while the control was sought");
        double x = x0, c = 0.0, outside = distance_outside(x0, state_.bounds);
        for (std::size_t k = 0; k < control.values.size(); ++k) {
            const double duration = control.times[k + 1] - control.times[k];
            if (duration <= 0.0) continue;
            const int steps = steps_of(duration, longest_step_);
            const double h = duration / steps, u = control.values[k];
            for (int s = 0; s < steps; ++s) {
                const auto [k1, c1] = rates(x, u);
                const auto [k2, c2] = rates(x + h / 2 * k1, u);
                const auto [k3, c3] = rates(x + h / 2 * k2, u);
                const auto [k4, c4] = rates(x + h * k3, u);
                x += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
                c += h / 6 * (c1 + 2 * c2 + 2 * c3 + c4);
                outside = std::max(outside, distance_outside(x, state_.bounds));
            }
        }
        const double end = distance_outside(x, state_.terminal);
        const double total = c + m(x) + 1e3 * (outside * outside + end * end) + (outside + end > 0.0 ? 1.0 : 0.0);
        return std::isfinite(total) ? total : std::numeric_limits<double>::infinity();
    }

private:
    static double middle(const interval& v)
    {
        return v.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : 0.5 * (v.inf() + v.sup());
    }

    const control_problem& P_;
    const state_variable& state_;
    deadline until_;
    double longest_step_;
    domain box_;
};

// The time spent on each slice of x, in the order a monotone trajectory from
// x0 toward the terminal measure crosses them, with the slice's mean control.
piecewise_control pieces_from_the_measure(const control_problem& P, const adaptive_result& result,
                                          const state_marginal& marginal, double x0)
{
    double terminal_mass = 0.0, terminal_x = 0.0;
    for (std::size_t j = 0; j < result.terminal_cells.size(); ++j) {
        terminal_mass += result.terminal_mass[j];
        terminal_x += result.terminal_mass[j] * result.terminal_cells[j].x.front().mid();
    }
    const double end = terminal_mass > 0.0 ? terminal_x / terminal_mass : x0;
    const bool rising = end >= x0;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < marginal.mass.size(); ++i)
        if (marginal.mass[i] > 1e-12 * P.horizon) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rising ? marginal.ends[a] < marginal.ends[b] : marginal.ends[a] > marginal.ends[b];
    });
    double total = 0.0;
    for (const std::size_t i : order) total += marginal.mass[i];
    piecewise_control control;
    control.times.push_back(0.0);
    if (order.empty() || !(total > 0.0)) {
        control.times.push_back(P.horizon);
        control.values.push_back(P.control_bounds.mid());
        return control;
    }
    double t = 0.0;
    for (const std::size_t i : order) {
        t += marginal.mass[i] * P.horizon / total;
        control.times.push_back(t);
        control.values.push_back(std::clamp(marginal.mean_control[i], P.control_bounds.inf(), P.control_bounds.sup()));
    }
    control.times.back() = P.horizon;
    return control;
}

// Adjacent pieces whose controls differ by at most `tolerance` become one,
// with their duration-weighted mean control.
piecewise_control merged(const piecewise_control& control, double tolerance)
{
    piecewise_control out;
    out.times.push_back(control.times.front());
    double weight = 0.0, sum = 0.0, first = 0.0;
    for (std::size_t k = 0; k < control.values.size(); ++k) {
        const double duration = control.times[k + 1] - control.times[k];
        if (weight > 0.0 && std::fabs(control.values[k] - first) > tolerance) {
            out.values.push_back(sum / weight);
            out.times.push_back(control.times[k]);
            weight = sum = 0.0;
        }
        if (weight == 0.0) first = control.values[k];
        weight += duration;
        sum += duration * control.values[k];
    }
    out.values.push_back(weight > 0.0 ? sum / weight : first);
    out.times.push_back(control.times.back());
    return out;
}

// The argument of the least value of `cost` on [a, b] by golden sections, or
// an end of the bracket when that is lower (minima on a bound are common:
// bang-bang controls).
template <class Cost>
double least_on(double a, double b, Cost cost)
{
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double lo = a, hi = b;
    double p = hi - ratio * (hi - lo), q = lo + ratio * (hi - lo);
    double cp = cost(p), cq = cost(q);
    for (int k = 0; k < 30; ++k) {
        if (cp <= cq) {
            hi = q;
            q = p;
            cq = cp;
            p = hi - ratio * (hi - lo);
            cp = cost(p);
        } else {
            lo = p;
            p = q;
            cp = cq;
            q = lo + ratio * (hi - lo);
            cq = cost(q);
        }
    }
    double best = cp <= cq ? p : q, best_cost = std::min(cp, cq);
    for (const double end : {a, b}) {
        const double c = cost(end);
        if (c < best_cost) {
            best = end;
            best_cost = c;
        }
    }
    return best;
}

// The control of the parameters p: the interior switching times, then the
// controls, each put back into its range.
piecewise_control from_parameters(const std::vector<double>& p, const piecewise_control& shape, const interval& U)
{
    piecewise_control control = shape;
    const std::size_t pieces = shape.values.size();
    for (std::size_t k = 1; k < pieces; ++k)
        control.times[k] = std::clamp(p[k - 1], control.times[k - 1], shape.times.back());
    for (std::size_t k = 0; k < pieces; ++k) control.values[k] = std::clamp(p[pieces - 1 + k], U.inf(), U.sup());
    return control;
}

// Nelder and Mead's simplex search from `start`, its first simplex stepping
// step[i] along each axis: the best point it finds.
template <class Cost>
std::vector<double> nelder_mead(Cost cost, const std::vector<double>& start, const std::vector<double>& step,
                                int iterations)
{
    const std::size_t n = start.size();
    std::vector<std::vector<double>> simplex(n + 1, start);
    for (std::size_t i = 0; i < n; ++i) simplex[i + 1][i] += step[i];
    std::vector<double> value;
    for (const auto& p : simplex) value.push_back(cost(p));
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::vector<std::size_t> order(n + 1);
        for (std::size_t i = 0; i <= n; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return value[a] < value[b]; });
        const std::size_t best = order.front(), worst = order.back(), second = order[n - 1];
        if (value[worst] - value[best] < 1e-13 * (1.0 + std::fabs(value[best]))) break;
        std::vector<double> centre(n, 0.0);
        for (std::size_t i = 0; i <= n; ++i)
            if (i != worst)
                for (std::size_t j = 0; j < n; ++j) centre[j] += simplex[i][j] / n;
        auto toward = [&](double factor) {
            std::vector<double> p(n);
            for (std::size_t j = 0; j < n; ++j) p[j] = centre[j] + factor * (simplex[worst][j] - centre[j]);
            return p;
        };
        const std::vector<double> reflected = toward(-1.0);
        const double reflected_value = cost(reflected);
        if (reflected_value < value[best]) {
            const std::vector<double> expanded = toward(-2.0);
            const double expanded_value = cost(expanded);
            simplex[worst] = expanded_value < reflected_value ? expanded : reflected;
            value[worst] = std::min(expanded_value, reflected_value);
        } else if (reflected_value < value[second]) {
            simplex[worst] = reflected;
            value[worst] = reflected_value;
        } else {
            const std::vector<double> contracted = toward(0.5);
            const double contracted_value = cost(contracted);
            if (contracted_value < value[worst]) {
                simplex[worst] = contracted;
                value[worst] = contracted_value;
            } else {
                for (std::size_t i = 0; i <= n; ++i) {
                    if (i == best) continue;
                    for (std::size_t j = 0; j < n; ++j) simplex[i][j] = 0.5 * (simplex[i][j] + simplex[best][j]);
                    value[i] = cost(simplex[i]);
                }
            }
        }
    }
    return simplex[std::min_element(value.begin(), value.end()) - value.begin()];
}

// The switching times and the controls refined together by Nelder and
// Mead's search (they move together along the cost's curved valleys, where
// the search stalls: it starts again from its best point, with simplices
// alternately large and small), then by searches along each control and each
// time that reach the bounds of U exactly.
void refine(simulator& sim, double x0, piecewise_control& control, const interval& U)
{
    const std::size_t pieces = control.values.size();
    std::vector<double> start, range_middle, range_width;
    for (std::size_t k = 1; k < pieces; ++k) {
        start.push_back(control.times[k]);
        range_middle.push_back(0.5 * control.times.back());
        range_width.push_back(control.times.back());
    }
    for (const double u : control.values) {
        start.push_back(u);
        range_middle.push_back(U.mid());
        range_width.push_back(U.width());
    }
    auto cost = [&](const std::vector<double>& p) { return sim.cost(x0, from_parameters(p, control, U)); };
    for (int restart = 0; restart < 6; ++restart) {
        const double size = restart % 2 == 0 ? 0.2 : 0.02;
        std::vector<double> step(start.size());
        for (std::size_t i = 0; i < start.size(); ++i)
            step[i] = size * range_width[i] * (start[i] > range_middle[i] ? -1.0 : 1.0); // toward the inside
        start = nelder_mead(cost, start, step, 100 * static_cast<int>(start.size()));
    }
    control = from_parameters(start, control, U);
    double reach = 0.05 * U.width();
    for (int sweep = 0; sweep < 2; ++sweep, reach /= 10.0) {
        for (std::size_t k = 0; k < pieces; ++k) {
            piecewise_control trial = control;
            const double lo = std::max(U.inf(), control.values[k] - reach);
            const double hi = std::min(U.sup(), control.values[k] + reach);
            control.values[k] = least_on(lo, hi, [&](double u) {
                trial.values[k] = u;
                return sim.cost(x0, trial);
            });
        }
        for (std::size_t k = 1; k < pieces; ++k) {
            piecewise_control trial = control;
            control.times[k] = least_on(control.times[k - 1], control.times[k + 1], [&](double t) {
                trial.times[k] = t;
                return sim.cost(x0, trial);
            });
        }
    }
}

// The switching times on the grid of 2^-20, pieces that vanish dropped.
piecewise_control on_the_time_grid(const piecewise_control& control, double horizon)
{
    piecewise_control out;
    out.times.push_back(0.0);
    for (std::size_t k = 0; k < control.values.size(); ++k) {
        const double end = k + 1 == control.values.size() ? horizon : switching_time(control.times[k + 1]);
        if (!(end > out.times.back()) || (k + 1 < control.values.size() && !(end < horizon))) continue;
        out.times.push_back(end);
        out.values.push_back(control.values[k]);
    }
    // Every end but the last is below the horizon, so the last piece, which
    // ends at the horizon, always stays.
    return out;
}

// The box without the integrator's time.
domain without_time(const domain& box)
{
    domain out;
    for (const auto& [name, value] : box)
        if (name != "t") out[name] = value;
    return out;
}

// A variable name that the problem does not use.
std::string fresh_name(const control_problem& P, std::string name)
{
    auto taken = [&](const std::string& n) {
        for (const state_variable& x : P.states)
            if (x.name == n) return true;
        return n == P.control;
    };
    while (taken(name)) name += "c";
    return name;
}

} // namespace

double switching_time(double t) { return std::nearbyint(t / time_grid) * time_grid; }

std::string exact_decimal(double t)
{
    // Every double is a finite decimal; printf writes it exactly when asked
    // for enough digits (a multiple of 2^-20 needs at most 20).
    const int length = std::snprintf(nullptr, 0, "%.1100f", t);
    std::string s(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.1100f", t);
    s.resize(static_cast<std::size_t>(length));
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

upper_bound_result prove_control_cost(const control_problem& P, double start, const piecewise_control& control,
                                      deadline until)
{
    upper_bound_result result;
    result.guess.start = start;
    result.guess.control = control;
    auto refuse = [&](const std::string& why) {
        result.why_not = why;
        return result;
    };
    if (P.dimension() != 1) return refuse("the upper bound is tried for problems of one state");
    const state_variable& state = P.states.front();
    if (!state.initial.contains(start)) return refuse("the start is not in the initial box");
    if (control.values.empty() || control.times.size() != control.values.size() + 1 || control.times.front() != 0.0 ||
        control.times.back() != P.horizon)
        return refuse("the control does not cover [0, T] piece by piece");
    const std::string cost = fresh_name(P, "cost");
    vector_field field;
    field.components[state.name] = state.dynamics;
    field.components[cost] = P.running_cost;
    domain box;
    box[state.name] = interval(start);
    box[cost] = interval(0.0);
    try {
        for (std::size_t k = 0; k < control.values.size(); ++k) {
            const double t0 = control.times[k], duration = control.times[k + 1] - t0;
            if (!(duration > 0.0) || !(interval(control.times[k + 1]) - interval(t0)).isPoint())
                return refuse("the switching times are not increasing and exact");
            box[P.control] = interval(control.values[k]);
            if (!P.control_bounds.contains(control.values[k])) return refuse("a control outside its bounds");
            if (steps_of(duration, 0.02) == most_steps)
                return refuse("a piece too long for validated steps of at most 0.02");
            // A long piece goes by spans of chunk_length (exact, as are the
            // pieces' ends), the deadline read between them.
            for (double done = 0.0; done < duration;) {
                if (std::chrono::steady_clock::now() > until)
                    return refuse("the time limit passed during the proof, at t = " + std::to_string(t0 + done));
                const double span = std::min(chunk_length, duration - done), from = t0 + done;
                if (!(interval(done + span) - interval(done)).isPoint() || !(interval(from) + interval(span)).isPoint())
                    return refuse("the spans of a long piece are not exact");
                const int steps = steps_of(span, 0.02);
                const curve path = field.lohner_integrate(box, span, steps, 20);
                for (int s = 0; s < steps; ++s) {
                    const domain at = without_time(path.boxes[s]);
                    const double a = path.boxes[s].at_or_zero("t").inf(), b = path.boxes[s + 1].at_or_zero("t").inf();
                    if (!field.validation(at, b - a))
                        return refuse("no a priori enclosure of the state over a step from t = " + std::to_string(from + a));
                    const interval over = field.a_priori.at_or_zero(state.name);
                    result.over_steps.push_back({from + a, from + b, over});
                    result.at_steps.push_back({from + b, from + b, path.boxes[s + 1].at_or_zero(state.name)});
                    if (!subset(over, state.bounds))
                        return refuse("the state may leave its bounds near t = " + std::to_string(from + a));
                }
                box = without_time(path.boxes.back());
                done += span;
            }
        }
    } catch (const std::exception& error) {
        return refuse(std::string("the validated integration failed: ") + error.what());
    }
    const interval end = box.at_or_zero(state.name);
    if (!subset(end, state.terminal)) return refuse("the final state is not proved to lie in the terminal box");
    domain final_box;
    final_box[state.name] = end;
    const interval total = box.at_or_zero(cost) + P.terminal_cost.Evalue(final_box);
    if (total.isEmpty() || !std::isfinite(total.sup())) return refuse("the cost is not bounded");
    result.proved = true;
    result.value = total.sup();
    return result;
}

control_guess guess_control(const control_problem& P, const adaptive_result& result, deadline until)
{
    simulator sim(P, until);
    const interval X0 = P.states.front().initial;
    std::vector<double> starts = {X0.inf()};
    if (!X0.isPoint()) starts = {X0.inf(), X0.mid(), X0.sup()};
    const state_marginal marginal = x_marginal(result);
    control_guess best;
    best.simulated_cost = std::numeric_limits<double>::infinity();
    for (const double x0 : starts) {
        const piecewise_control measured = pieces_from_the_measure(P, result, marginal, x0);
        piecewise_control control;
        for (double tolerance = 0.02 * P.control_bounds.width();; tolerance *= 2.0) {
            control = merged(measured, tolerance);
            if (control.values.size() <= static_cast<std::size_t>(most_pieces)) break;
        }
        const double cost = sim.cost(x0, control);
        if (cost < best.simulated_cost) best = {x0, control, cost};
    }
    refine(sim, best.start, best.control, P.control_bounds);
    best.control = on_the_time_grid(best.control, P.horizon);
    best.simulated_cost = sim.cost(best.start, best.control);
    return best;
}

upper_bound_result certified_upper_bound(const control_problem& P, const adaptive_result& result, deadline until)
{
    if (P.dimension() != 1) {
        upper_bound_result none;
        none.why_not = "the upper bound is tried for problems of one state";
        return none;
    }
    if (P.states.front().terminal.isPoint()) {
        upper_bound_result none;
        none.why_not = "a fixed end: an enclosure of the final state, of positive width, cannot lie in a point";
        return none;
    }
    control_guess guess;
    try {
        guess = guess_control(P, result, until);
    } catch (const std::runtime_error& error) {
        upper_bound_result none;
        none.why_not = error.what();
        return none;
    }
    upper_bound_result proved = prove_control_cost(P, guess.start, guess.control, until);
    proved.guess = guess;
    return proved;
}

} // namespace occlp
