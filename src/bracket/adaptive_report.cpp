/*
 * Writes the bracket of the optimal cost as text, and the trajectory behind its upper bound as
 * CSV. The lower-bound report comes first and, where an upper bound is given, passes its stream
 * and its proved bound on to the upper-bound report, which can also be called alone. Proved bounds
 * are turned into decimals by directed rounding; the other figures go through the stream's own
 * precision, which changes from line to line. Both text reports therefore put the caller's flags
 * and precision back before they return. The CSV writer shares no state with them and opens its
 * own file.
 */
#include "occlp/bracket/adaptive_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "occlp/bracket/stop_reason.h"
#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/output_file.h"

namespace occlp {

void write_upper_bound_report(std::ostream& out, const control_problem& P, double lower_bound,
                              const upper_bound_result& upper)
{
    const auto flags = out.flags();
    const auto precision = out.precision();
    // An unproved bound does not end the report: a control that was found is still listed below,
    // with its simulated cost.
    if (!upper.proved) {
        out << "proved upper bound of the optimal cost: none (" << upper.why_not << ")\n";
    } else {
        out << "proved upper bound of the optimal cost: " << decimal_above(upper.value, 12) << '\n';
        out.precision(3);
        // The label depends on the upper bound alone and has to agree with what bracket_width
        // returns: at exactly 0 there is nothing to be relative to, so the plain width is
        // announced.
        out << (upper.value != 0.0 ? "relative width of the bracket: " : "width of the bracket: ")
            << bracket_width(lower_bound, upper.value) << '\n';
    }
    const found_control& found = upper.found;
    // No pieces means that no control was found, so there is nothing to list; this early way out
    // has to restore the stream as the end of the function does.
    if (found.control.pieces() == 0) {
        out.flags(flags);
        out.precision(precision);
        return;
    }
    out.precision(3);
    out << "control sought by " << found.stopped_because << " in " << upper.search_seconds << " s, proved in "
        << upper.proof_seconds << " s\n";
    // All digits: the control can be proved again from the report (its
    // switching times, where the shooting moves them, put back on the grid).
    out.precision(17);
    out << "simulated cost (not proved): " << found.simulated_cost << '\n';
    out << "control tried from";
    for (std::size_t i = 0; i < P.states.size(); ++i)
        out << (i ? ", " : " ") << P.states[i].name << "(0) = " << found.start[i];
    out << ", linear on each piece from its value at the start to its value at the end";
    // A horizon that no double is: the pieces' times run at T / T^.
    if (P.written_horizon && !P.earliest_end)
        out << ", its times paced by the horizon as written over " << P.horizon << ", within ["
            << (*P.written_horizon / interval(P.horizon)).inf() << ", " << (*P.written_horizon / interval(P.horizon)).sup()
            << "]";
    out << ":\n";
    const auto U = P.controls();
    const time_control& c = found.control;
    // Times moved by the shooting are off the grid of 2^-20: 17 digits
    // give their doubles.
    auto time = [](double t) {
        // A time that rounding to the grid leaves as it is lies on the grid and is written
        // exactly: 0.5 stays 0.5. A time such as 0.1 is no multiple of 2^-20 and takes the other
        // way, as 0.10000000000000001.
        if (switching_time(t) == t) return exact_decimal(t);
        // A stream of its own, so that the digits do not depend on the flags the caller set on
        // `out`.
        std::ostringstream digits;
        digits.precision(17);
        digits << t;
        return digits.str();
    };
    // Piece k runs from times[k] to times[k + 1], so there is one time more than there are pieces;
    // its values are in the order of P.controls().
    for (std::size_t k = 0; k < c.pieces(); ++k) {
        out << "  on [" << time(c.times[k]) << ", " << time(c.times[k + 1]) << "]:";
        for (std::size_t j = 0; j < U.size(); ++j)
            out << (j ? "," : "") << ' ' << U[j].name << " from " << c.at_start[k][j] << " to " << c.at_end[k][j];
        out << '\n';
    }
    const control_offsets& shot = upper.proof.shooting;
    // The offsets are part of the proof, so they are stated only when it succeeded.
    if (upper.proved && !shot.empty()) {
        out << "a control that reaches the target exactly exists within:";
        // Entry i of controls, stretches, offsets and pieces belongs together. A stretch reads its
        // offset as a factor q on durations, any other entry as an amount added to one control's
        // value.
        for (std::size_t i = 0; i < shot.controls.size(); ++i) {
            if (shot.stretches[i]) {
                // The listing is the control at the box's middle: the
                // durations are said of the control on the grid.
                out << (i ? ";" : "") << " q in [" << shot.offsets[i].inf() << ", " << shot.offsets[i].sup()
                    << "] (listed at " << shot.offsets[i].mid() << ")";
                // The list of shortened pieces may have fewer entries than there are offsets,
                // hence the test of the index first. With q = 0.01 a shortened piece keeps 0.99 of
                // its grid length and a lengthened one gets 1.01.
                if (i < shot.shrinks.size() && !shot.shrinks[i].empty()) {
                    out << " shortens pieces";
                    // Pieces are counted from 1 in the report and from 0 in the code: index 0 is
                    // printed as 1.
                    for (const std::size_t k : shot.shrinks[i]) out << ' ' << k + 1;
                    out << " to 1 - q times their length on the grid of 2^-20 and";
                }
                out << " lengthens pieces";
                for (const std::size_t k : shot.pieces[i]) out << ' ' << k + 1;
                out << " to 1 + q times theirs";
                continue;
            }
            out << (i ? ";" : "") << " " << U[shot.controls[i]].name << " plus an offset in [" << shot.offsets[i].inf()
                << ", " << shot.offsets[i].sup() << "] on pieces";
            for (const std::size_t k : shot.pieces[i]) out << ' ' << k + 1;
        }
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
    // Setting the precision returns the one before, which is kept for the end.
    const auto precision = out.precision(12);
    out << "LP value (not proved): " << result.lp_value << '\n';
    out.precision(3);
    out << "estimated remaining gap: " << result.estimated_gap << '\n';
    out << "rounds: " << result.rounds << ", columns: " << result.columns << ", rows: " << result.rows << '\n';
    if (result.best_round != result.rounds) out << "the bound proved at round " << result.best_round << '\n';
    out << "stopped because " << stop_reason(stop_of(result), upper) << '\n';
    if (!result.rows_bind)
        out << "the Liouville rows do not raise the bound above the least cost over the cells: the dynamics "
               "did not count\n";
    if (P.known_optimal_cost) {
        out.precision(12);
        out << "known optimal cost: " << *P.known_optimal_cost << '\n';
        out.precision(3);
        // A plain difference of doubles, shown to 3 digits, not a proved figure; it is negative if
        // the proved bound lies above the known cost.
        out << "gap of the proved bound to it: " << *P.known_optimal_cost - result.proved_bound << '\n';
    }
    if (upper) write_upper_bound_report(out, P, result.proved_bound, *upper);
    out.flags(flags);
    out.precision(precision);
}

void write_control_data(const control_problem& P, const upper_bound_result& upper, const std::string& file)
{
    // Returning before the file is opened leaves a file already there as it was.
    if (upper.found.control.pieces() == 0) return;
    std::ofstream out;
    if (!open_output(out, file)) return;
    out.precision(17);
    out << "t0,t1";
    for (const control_variable& u : P.controls()) out << ',' << u.name;
    for (const state_variable& x : P.states) out << ',' << x.name << "_lower," << x.name << "_upper";
    out << '\n';
    // One row for each validated step of the proof, not for each piece of the control. The columns
    // must keep the order of the header: times, controls, then both ends of each state.
    for (const trajectory_box& step : upper.proof.over_steps) {
        out << step.t0 << ',' << step.t1;
        // The control is sampled at the step's start only; on a sloping piece its value at t1
        // differs.
        for (const double u : upper.found.control.at(step.t0)) out << ',' << u;
        for (const interval& x : step.states) out << ',' << x.inf() << ',' << x.sup();
        out << '\n';
    }
}

} // namespace occlp
