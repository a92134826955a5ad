// The cost of a control in time, simulated in MPFR: what a test holds a
// proved bound against.
#ifndef OCCLP_TEST_MPFR_SIMULATION_H
#define OCCLP_TEST_MPFR_SIMULATION_H

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <mpreal.h>

#include "mpfr_eval.h"
#include "occlp/bracket/time_control.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The cost of the control from x0 (Runge-Kutta of order 4 in the working
// precision, steps of at most 1e-3 aligned with the pieces), its time run
// at `pace` (the control's time t is the problem's t / pace), or nothing
// when `admissible(x, at_end)` fails for a state on the path or at its end.
// `offset(k, j)` is added to control j on piece k. `visit(point)` sees the
// point (t, states, controls) at the start of every step, by name.
struct no_visit {
    void operator()(const std::map<std::string, mpfr::mpreal>&) const {}
};
template <class Offset, class Admissible, class Visit = no_visit>
std::optional<mpfr::mpreal> mpfr_paced_cost(const control_problem& P, const std::vector<mpfr::mpreal>& x0,
                                            const time_control& c, const mpfr::mpreal& pace, Offset offset,
                                            Admissible admissible, Visit visit = {})
{
    using mpfr::mpreal;
    const std::size_t n = P.states.size();
    const auto U = P.controls();
    std::vector<mpreal> x = x0;
    mpreal cost = 0;
    for (std::size_t p = 0; p < c.pieces(); ++p) {
        const mpreal t0 = pace * c.times[p], d = pace * (mpreal(c.times[p + 1]) - c.times[p]);
        auto rates = [&](const mpreal& s, const std::vector<mpreal>& at, std::vector<mpreal>& dx, bool seen = false) {
            std::map<std::string, mpreal> point{{time_variable, t0 + s}};
            for (std::size_t j = 0; j < U.size(); ++j)
                point[U[j].name] =
                    c.at_start[p][j] + (mpreal(c.at_end[p][j]) - c.at_start[p][j]) * s / d + offset(p, j);
            for (std::size_t k = 0; k < n; ++k) point[P.states[k].name] = at[k];
            for (std::size_t k = 0; k < n; ++k) dx[k] = mpfr_value(P.states[k].dynamics, point);
            if (seen) visit(point);
            return mpfr_value(P.running_cost, point);
        };
        const int steps = std::max(1, static_cast<int>(std::ceil((c.times[p + 1] - c.times[p]) / 1e-3)));
        const mpreal h = d / steps;
        std::vector<mpreal> k1(n), k2(n), k3(n), k4(n), y(n);
        for (int s = 0; s < steps; ++s) {
            const mpreal at = h * s;
            const mpreal l1 = rates(at, x, k1, true);
            for (std::size_t k = 0; k < n; ++k) y[k] = x[k] + h / 2 * k1[k];
            const mpreal l2 = rates(at + h / 2, y, k2);
            for (std::size_t k = 0; k < n; ++k) y[k] = x[k] + h / 2 * k2[k];
            const mpreal l3 = rates(at + h / 2, y, k3);
            for (std::size_t k = 0; k < n; ++k) y[k] = x[k] + h * k3[k];
            const mpreal l4 = rates(at + h, y, k4);
            for (std::size_t k = 0; k < n; ++k) x[k] += h / 6 * (k1[k] + 2 * k2[k] + 2 * k3[k] + k4[k]);
            cost += h / 6 * (l1 + 2 * l2 + 2 * l3 + l4);
            if (!admissible(x, false)) return std::nullopt;
        }
    }
    if (!admissible(x, true)) return std::nullopt;
    std::map<std::string, mpreal> end{{time_variable, pace * c.final_time()}};
    for (std::size_t k = 0; k < n; ++k) end[P.states[k].name] = x[k];
    return cost + mpfr_value(P.terminal_cost, end);
}

// The same from a start of doubles at the control's own pace, admissible
// within `margin` of the state and terminal boxes (a negative margin asks
// for the inside).
template <class Offset>
std::optional<mpfr::mpreal> mpfr_cost(const control_problem& P, const std::vector<double>& x0, const time_control& c,
                                      double margin, Offset offset)
{
    auto inside = [&](const std::vector<mpfr::mpreal>& at, bool terminal) {
        for (std::size_t k = 0; k < P.states.size(); ++k) {
            const interval& b = terminal ? P.states[k].terminal : P.states[k].bounds;
            if (at[k] < b.inf() - margin || at[k] > b.sup() + margin) return false;
        }
        return true;
    };
    return mpfr_paced_cost(P, std::vector<mpfr::mpreal>(x0.begin(), x0.end()), c, 1, offset, inside);
}

inline std::optional<mpfr::mpreal> mpfr_cost(const control_problem& P, const std::vector<double>& x0,
                                             const time_control& c, double margin)
{
    return mpfr_cost(P, x0, c, margin, [](std::size_t, std::size_t) { return 0.0; });
}

} // namespace occlp

#endif
