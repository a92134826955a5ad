#include "occlp/bracket/adaptive_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <vector>

#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/output_file.h"

namespace occlp {

void write_upper_bound_report(std::ostream& out, const control_problem& P, const adaptive_result& result,
                              const upper_bound_result& upper)
{
    const auto flags = out.flags();
    const auto precision = out.precision();
    if (!upper.proved) {
        out << "proved upper bound of the optimal cost: none (" << upper.why_not << ")\n";
    } else {
        out << "proved upper bound of the optimal cost: " << decimal_above(upper.value, 12) << '\n';
        out.precision(3);
        const double width = upper.value - result.proved_bound;
        if (upper.value != 0.0) out << "relative width of the bracket: " << width / std::fabs(upper.value) << '\n';
        else out << "width of the bracket: " << width << '\n';
    }
    // All digits: the control can be proved again from the report.
    out.precision(17);
    const piecewise_control& u = upper.guess.control;
    if (!u.values.empty()) {
        out << "control tried from " << P.states.front().name << "(0) = " << upper.guess.start << ":";
        for (std::size_t k = 0; k < u.values.size(); ++k)
            out << (k ? "," : "") << ' ' << P.control << " = " << u.values[k] << " on [" << exact_decimal(u.times[k])
                << ", " << exact_decimal(u.times[k + 1]) << ']';
        out << '\n';
    }
    out.flags(flags);
    out.precision(precision);
}

void write_adaptive_report(std::ostream& out, const control_problem& P, const adaptive_result& result,
                           const upper_bound_result* upper)
{
    out << "proved lower bound of the optimal cost: " << decimal_below(result.proved_bound, 12) << '\n';
    const auto flags = out.flags();
    const auto precision = out.precision(12);
    out << "LP value (not proved): " << result.lp_value << '\n';
    out.precision(3);
    out << "estimated remaining gap: " << result.estimated_gap << '\n';
    out << "rounds: " << result.rounds << ", columns: " << result.columns << ", rows: " << result.rows << '\n';
    out << "stopped because " << result.stopped_because << '\n';
    if (!result.rows_bind)
        out << "the Liouville rows do not raise the bound above the least cost over the cells: the dynamics "
               "did not count\n";
    if (P.known_optimal_cost) {
        out.precision(12);
        out << "known optimal cost: " << *P.known_optimal_cost << '\n';
        out.precision(3);
        out << "gap of the proved bound to it: " << *P.known_optimal_cost - result.proved_bound << '\n';
    }
    if (upper) write_upper_bound_report(out, P, result, *upper);
    out.flags(flags);
    out.precision(precision);
}

void write_trajectory_data(const upper_bound_result& upper, const std::string& file)
{
    std::ofstream out;
    if (!open_output(out, file)) return;
    out.precision(17);
    for (const state_enclosure& e : upper.over_steps) out << e.t0 << ' ' << e.t1 << ' ' << e.x.inf() << ' ' << e.x.sup() << '\n';
}

} // namespace occlp
