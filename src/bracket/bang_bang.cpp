/*
 * Gives a control a second chance of being proved, in a bang-bang form. The control is first
 * proved as it stands; only when that fails, under conditions where moving switching times can
 * help, is it snapped to its bounds, its short ramps turned into jumps, and the result proved in
 * turn. The caller's control is replaced only if this second proof succeeds.
 */
#include "occlp/bracket/bang_bang.h"

#include <algorithm>
#include <cmath>

namespace occlp {

namespace {

// The comparison is exact, so it relies on values near a bound having been put on it beforehand.
bool constant(const time_control& c, std::size_t k) { return c.at_start[k] == c.at_end[k]; }

} // namespace

std::optional<time_control> bang_bang_of(const control_problem& P, const time_control& c)
{
    const auto U = P.controls();
    time_control snapped = c;
    for (std::size_t k = 0; k < c.pieces(); ++k)
        for (std::size_t j = 0; j < U.size(); ++j)
            for (double* v : {&snapped.at_start[k][j], &snapped.at_end[k][j]}) {
                // The tolerance scales with the width: for bounds [-2, 2] it is 4e-9, so -2 + 1e-9
                // becomes -2 and -2 + 1e-8 stays.
                const interval& B = U[j].bounds;
                if (std::fabs(*v - B.inf()) <= 1e-9 * B.width()) *v = B.inf();
                if (std::fabs(*v - B.sup()) <= 1e-9 * B.width()) *v = B.sup();
            }
    const double T = c.final_time();
    time_control out;
    out.times.push_back(0.0);
    // Values put on their bounds are a change of their own.
    bool changed = snapped.at_start != c.at_start || snapped.at_end != c.at_end;
    for (std::size_t k = 0; k < snapped.pieces();) {
        // A run of short pieces that are not constant, from k to `end`.
        std::size_t end = k;
        while (end < snapped.pieces() && !constant(snapped, end)) ++end;
        // The index tests come first because both neighbours are read. With T = 10 a ramp from 4
        // to 4.008 qualifies, being shorter than 0.01. A run that is too long is copied piece by
        // piece, and its tail never qualifies, since the piece before it is not constant.
        const bool between = k > 0 && end < snapped.pieces() && end > k && constant(snapped, k - 1) &&
                             snapped.at_end[k - 1] != snapped.at_start[end] &&
                             snapped.times[end] - snapped.times[k] < 1e-3 * T;
        if (between) {
            // The piece before runs to the middle, the one after from it.
            const double middle = switching_time(0.5 * (snapped.times[k] + snapped.times[end]));
            // Rounding to the grid can push the middle onto a neighbouring time; both pieces must
            // keep a positive length. Since k > 0, `out` already holds two times.
            if (middle > out.times[out.times.size() - 2] && middle < snapped.times[end + 1]) {
                out.times.back() = middle;
                out.times.push_back(snapped.times[end + 1]);
                out.at_start.push_back(snapped.at_start[end]);
                out.at_end.push_back(snapped.at_end[end]);
                changed = true;
                // The piece after the ramp has just been copied, so the walk resumes behind it.
                k = end + 1;
                continue;
            }
        }
        out.times.push_back(snapped.times[k + 1]);
        out.at_start.push_back(snapped.at_start[k]);
        out.at_end.push_back(snapped.at_end[k]);
        ++k;
    }
    // Without a change a second proof would only repeat the first.
    if (!changed) return std::nullopt;
    return out;
}

proved_cost prove_as_bang_bang_where_needed(const control_problem& P, const std::vector<double>& start,
                                            time_control& control, deadline until)
{
    proved_cost proof = prove_control_cost(P, start, control, until);
    const bool fixed_end =
        std::any_of(P.states.begin(), P.states.end(), [](const state_variable& x) { return x.terminal.is_point(); });
    // The second proof shares the deadline and gets only the time that is left.
    if (proof.proved || !fixed_end || P.earliest_end || std::chrono::steady_clock::now() >= until) return proof;
    const std::optional<time_control> bang_bang = bang_bang_of(P, control);
    if (!bang_bang) return proof;
    proved_cost again = prove_control_cost(P, start, *bang_bang, until);
    if (!again.proved) return proof;
    // The control is taken from the proof, not from `bang_bang`, so that the two returned to the
    // caller belong together.
    control = again.control;
    return again;
}

} // namespace occlp
