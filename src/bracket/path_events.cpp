#include "occlp/bracket/path_events.h"

#include <algorithm>
#include <cmath>

namespace occlp {

namespace {

enum class regime { below, inside, above };

// A state the search keeps 1e-7 of its width inside a bound drifts off
// it by more than a millionth in the simulation (Bryson-Denham's arc).
constexpr double on_bound_share = 1e-5;

regime regime_in(const interval& bounds, double value)
{
    const double near = on_bound_share * (bounds.sup() - bounds.inf());
    if (value <= bounds.inf() + near) return regime::below;
    if (value >= bounds.sup() - near) return regime::above;
    return regime::inside;
}

void add_control_changes(const control_problem& P, const time_control& control, std::vector<double>& times)
{
    const std::vector<control_variable> controls = P.controls();
    for (std::size_t j = 0; j < controls.size(); ++j) {
        const interval& bounds = controls[j].bounds.around;
        for (std::size_t k = 1; k < control.pieces(); ++k) {
            const auto middle = [&](std::size_t piece) {
                return (control.at_start[piece][j] + control.at_end[piece][j]) / 2.0;
            };
            if (regime_in(bounds, middle(k - 1)) != regime_in(bounds, middle(k))) times.push_back(control.times[k]);
        }
    }
}

void add_state_changes(const control_problem& P, const simulated_path& path, std::vector<double>& times)
{
    for (std::size_t i = 0; i < P.states.size(); ++i) {
        const interval& bounds = P.states[i].bounds.around;
        for (std::size_t s = 1; s < path.times.size(); ++s)
            if (regime_in(bounds, path.states[s - 1][i]) != regime_in(bounds, path.states[s][i]))
                times.push_back((path.times[s - 1] + path.times[s]) / 2.0);
    }
}

// A path constraint g >= 0 binds where g is within a millionth of its
// range's width of 0 (the search keeps it 1e-8 of that inside; the range
// over the boxes is wider than a state's box, 20 times on Bryson-Denham's
// wall).
constexpr double binding_share = 1e-6;

void add_constraint_changes(const control_problem& P, const time_control& control, const simulated_path& path,
                            std::vector<double>& times)
{
    const std::vector<control_variable> controls = P.controls();
    for (const inequality_constraint& c : P.path_constraints) {
        const double near = binding_share * range_width(P, c.at_least_zero);
        bool was_binding = false;
        for (std::size_t s = 0; s < path.times.size(); ++s) {
            // A simulation that blew up says nothing from there on.
            if (!std::all_of(path.states[s].begin(), path.states[s].end(), [](double v) { return std::isfinite(v); }))
                break;
            domain point;
            point[time_variable] = interval(path.times[s]);
            for (std::size_t i = 0; i < P.states.size(); ++i) point[P.states[i].name] = interval(path.states[s][i]);
            const std::vector<double> u = control.at(path.times[s]);
            for (std::size_t j = 0; j < controls.size(); ++j) point[controls[j].name] = interval(u[j]);
            const bool binding = c.at_least_zero.Evalue(point).mid() <= near;
            if (s > 0 && binding != was_binding) times.push_back((path.times[s - 1] + path.times[s]) / 2.0);
            was_binding = binding;
        }
    }
}

} // namespace

std::vector<double> regime_changes(const control_problem& P, const found_control& found)
{
    const time_control& control = found.control;
    if (control.pieces() == 0) return {};
    std::vector<double> times;
    add_control_changes(P, control, times);
    const simulated_path path = simulate_control(P, found.start, control);
    add_state_changes(P, path, times);
    add_constraint_changes(P, control, path, times);
    times.push_back(control.final_time());
    std::sort(times.begin(), times.end());
    const double apart = 1e-3 * P.horizon;
    std::vector<double> kept;
    for (const double t : times) {
        if (t < apart || t > P.horizon - apart) continue;
        if (kept.empty() || t - kept.back() >= apart) kept.push_back(t);
    }
    return kept;
}

} // namespace occlp
