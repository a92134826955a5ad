#include "occlp/certificate/least_cost_bound.h"

#include <cmath>
#include <queue>
#include <string>
#include <vector>

#include "occlp/certificate/dual_certificate.h"

namespace occlp {

namespace {

struct part {
    domain box;
    double least;
    bool operator<(const part& other) const { return least > other.least; } // the lowest on top
};

// An enclosure of e over the box: the natural extension, met with the
// mean-value form where that one is an enclosure too (not empty, not NaN,
// which a derivative undefined at a point can give).
interval enclosure(expression& e, const domain& box)
{
    const interval natural = e.Evalue(box);
    const interval centred = e.forme_centre(box);
    if (centred.isEmpty() || std::isnan(centred.inf()) || std::isnan(centred.sup())) return natural;
    const interval both = intersect(natural, centred);
    return both.isEmpty() ? natural : both;
}

// The variable of e whose side, relative to the whole box's, is the widest.
std::string widest(const expression& e, const domain& box, const domain& whole)
{
    std::string best;
    double best_share = 0.0;
    for (const std::string& v : e.variables) {
        const auto it = box.find(v);
        if (it == box.end()) continue;
        const double full = whole.at_or_zero(v).sup() - whole.at_or_zero(v).inf();
        const double share = full > 0.0 ? (it->second.sup() - it->second.inf()) / full : 0.0;
        if (share > best_share) {
            best_share = share;
            best = v;
        }
    }
    return best;
}

} // namespace

double least_value(const expression& data, const domain& box, int evaluations)
{
    expression e = data; // the mean-value form memoises derivatives
    e.variables_eq();
    std::priority_queue<part> parts;
    const auto enclose = [&](const domain& b) {
        const interval range = enclosure(e, b);
        --evaluations;
        if (range.isEmpty() || std::isnan(range.inf())) return false;
        parts.push({b, range.inf()});
        return true;
    };
    if (!enclose(box)) return -HUGE_VAL;
    double attained = e.Evalue(box.center()).sup();
    while (evaluations > 0 && parts.top().least > -HUGE_VAL) {
        const part lowest = parts.top();
        if (attained - lowest.least <= 1e-12 * std::fmax(1.0, std::fabs(attained))) break;
        const std::string v = widest(e, lowest.box, box);
        if (v.empty()) break;
        parts.pop();
        const interval side = lowest.box.at_or_zero(v);
        const double middle = side.mid();
        if (!(side.inf() < middle && middle < side.sup())) {
            parts.push(lowest); // the side cannot be split further in doubles
            break;
        }
        domain lower = lowest.box, upper = lowest.box;
        lower[v] = interval(side.inf(), middle);
        upper[v] = interval(middle, side.sup());
        if (!enclose(lower) || !enclose(upper)) return -HUGE_VAL;
        const double at_centre = e.Evalue(lowest.box.center()).sup();
        if (at_centre < attained) attained = at_centre;
    }
    return parts.top().least;
}

double least_cost_bound(const control_problem& P)
{
    // The final times as the problem writes them, decimals enclosed.
    const interval latest = P.horizon_enclosure();
    const interval final_times = P.earliest_end ? hull(P.earliest_end_enclosure(), latest) : latest;
    domain running, terminal;
    running[time_variable] = interval(0.0, latest.sup());
    terminal[time_variable] = final_times;
    for (const state_variable& x : P.states) {
        running[x.name] = x.bounds;
        terminal[x.name] = x.terminal;
    }
    for (const control_variable& u : P.controls()) running[u.name] = u.bounds;

    dual_certificate certificate(interval(0.0));
    if (P.infinite_horizon()) {
        // The discount's weights integrate to 1 / rho; no terminal cost.
        running[time_variable] = interval(0.0, HUGE_VAL);
        certificate.add_measure(interval(1.0) / P.discount->around, least_value(P.running_cost, running));
        return certificate.lower_bound();
    }
    certificate.add_measure(final_times, least_value(P.running_cost, running));
    certificate.add_measure(interval(1.0), least_value(P.terminal_cost, terminal));
    return certificate.lower_bound();
}

} // namespace occlp
