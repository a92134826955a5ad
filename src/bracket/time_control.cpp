/*
 * Evaluates and builds piecewise linear controls, and puts times on the 2^-20 grid in a form that
 * can be printed without rounding. Pieces are stored by their two end values, so a control may
 * jump between pieces.
 */
#include "occlp/bracket/time_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace occlp {

namespace {
constexpr double time_grid = 1.0 / (1 << 20);
}

std::vector<double> time_control::at(double t) const
{
    if (pieces() == 0) return {};
    // Leaving out the first and last times keeps k a valid piece: with times {0, 1, 2}, t = 1
    // gives piece 1, and t = 5 also gives piece 1, its weight clamped to 1.
    const auto after = std::upper_bound(times.begin() + 1, times.end() - 1, t);
    const std::size_t k = static_cast<std::size_t>(after - times.begin()) - 1;
    const double length = times[k + 1] - times[k];
    const double weight = length > 0.0 ? std::clamp((t - times[k]) / length, 0.0, 1.0) : 0.0;
    std::vector<double> u(at_start[k].size());
    for (std::size_t j = 0; j < u.size(); ++j) u[j] = at_start[k][j] + weight * (at_end[k][j] - at_start[k][j]);
    return u;
}

time_control through_nodes(const std::vector<double>& times, const std::vector<std::vector<double>>& values)
{
    time_control control;
    control.times = times;
    for (std::size_t k = 0; k + 1 < times.size(); ++k) {
        control.at_start.push_back(values[k]);
        control.at_end.push_back(values[k + 1]);
    }
    return control;
}

// Scaling by a power of two is exact, so only nearbyint rounds: 0.1 becomes 104858 / 2^20.
double switching_time(double t) { return std::nearbyint(t / time_grid) * time_grid; }

std::string exact_decimal(double t)
{
    // Every double is a finite decimal; printf writes it exactly when asked
    // for enough digits (a multiple of 2^-20 needs at most 20).
    const int length = std::snprintf(nullptr, 0, "%.1100f", t);
    // One character more for the null that snprintf writes, cut off again below.
    std::string s(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(s.data(), s.size(), "%.1100f", t);
    s.resize(static_cast<std::size_t>(length));
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

} // namespace occlp
