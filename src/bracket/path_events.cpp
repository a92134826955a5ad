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

} // namespace

std::vector<double> regime_changes(const control_problem& P, const found_control& found)
{
    const time_control& control = found.control;
    if (control.pieces() == 0) return {};
    std::vector<double> times;
    add_control_changes(P, control, times);
    add_state_changes(P, simulate_control(P, found.start, control), times);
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
