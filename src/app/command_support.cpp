/*
 * Turns the run's options into what the solvers take: settings, time limits, and two callbacks
 * that let the moment method's rounds and the upper bound's search take turns. Given the same
 * `found`, whichever callback needs the upper bound first seeks and stores it, and the other
 * reuses it. The time limit is one budget counted from `start`: the lower side gets a duration,
 * the upper side a deadline.
 */
#include "command_support.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>

#include "occlp/bracket/path_events.h"
#include "occlp/moments/lifting.h"

namespace occlp {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

method_kind tightest_method(const control_problem& P)
{
    // The moment method in slabs of time proved at least as tight as one
    // polynomial at equal time on every example with polynomial data, far
    // tighter where the value function kinks (Bryson-Denham, Rayleigh,
    // minimum time, least fuel), and on the constrained ones (a wall, a
    // mixed constraint); where data need proxies, only orders shrink their
    // error, and Zermelo's proved less in slabs. Slabs take no infinite
    // horizon.
    if (!moment_method_refusal(P).empty()) return method_kind::adaptive;
    // The horizon asked about is that of the lifted problem, not of P itself, and it is asked
    // first, so that polynomial data cannot send an infinite horizon to the slabs.
    if (lift(P).problem.infinite_horizon()) return method_kind::moments;
    return moment_data_need_proxies(P) ? method_kind::moments : method_kind::pieces;
}

bool make_output_folder()
{
    // With an error code the call reports a failure instead of throwing; a folder already there is
    // no error.
    std::error_code error;
    std::filesystem::create_directories("output", error);
    if (!error) return true;
    std::cerr << "occlp: cannot make the folder output/: " << error.message() << '\n';
    return false;
}

deadline run_deadline(std::chrono::steady_clock::time_point start, const run_options& options)
{
    // No limit is an infinite number of seconds, which the clock's integer ticks cannot hold, so
    // it must not reach the cast below.
    if (!std::isfinite(options.max_seconds)) return deadline::max();
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(options.max_seconds));
}

// A share of 0.5 of 600 s gives 300 s; an infinite limit stays infinite for any positive share.
double lower_side_seconds(const run_options& options) { return options.lower_share * options.max_seconds; }

adaptive_options adaptive_settings(const run_options& options)
{
    adaptive_options settings;
    settings.tolerance = options.tolerance;
    settings.max_columns = options.max_columns;
    settings.max_seconds = lower_side_seconds(options);
    return settings;
}

moment_options moment_settings(const run_options& options)
{
    moment_options settings;
    settings.tolerance = options.tolerance;
    settings.max_seconds = lower_side_seconds(options);
    settings.first_order = options.min_order;
    settings.last_order = options.max_order;
    // The pieces method refines its own slabs unless --pieces fixes them.
    settings.pieces = options.method == method_kind::pieces && options.pieces == 1 ? 0 : options.pieces;
    settings.state_cells = options.state_cells;
    settings.cell_state = options.cell_state;
    settings.solver_threads = options.solver_threads;
    settings.progress_on_terminal = options.terminal_progress && isatty(STDERR_FILENO);
    return settings;
}

// The returned function keeps references to `options` and `found`, so both must outlive it; a
// returned 0 grants the rounds no more time.
std::function<double(const moment_result&)>
upper_bound_in_between(const run_options& options, std::chrono::steady_clock::time_point start,
                       std::function<upper_bound_result(const moment_result&)> seek,
                       std::optional<upper_bound_result>& found, std::ostream* progress)
{
    if (!std::isfinite(options.max_seconds)) return nullptr;
    return [&options, start, seek = std::move(seek), &found, progress](const moment_result& so_far) {
        if (so_far.best_order == 0 || so_far.feasible != feasibility::not_refuted) return 0.0;
        // An unproved result is kept too, so a failed search is not repeated.
        if (!found) found = seek(so_far);
        if (found->proved && bracket_width(so_far.hierarchy_bound, found->value) <= options.tolerance) return 0.0;
        if (progress) *progress << "occlp: the lower bound goes on in the time the upper bound left\n";
        // The search's own time is already deducted: with a limit of 600 s and 400 s gone since
        // `start`, 200 s remain.
        return options.max_seconds - seconds_since(start);
    };
}

// `options`, `P` and `found` are held by reference and must outlive the returned function.
std::function<std::vector<double>(const moment_result&)>
events_of_path(const run_options& options, const control_problem& P,
               std::function<upper_bound_result(const moment_result&)> seek,
               std::optional<upper_bound_result>& found)
{
    return [&options, &P, seek = std::move(seek), &found](const moment_result& so_far) {
        if (so_far.best_order == 0 || so_far.feasible != feasibility::not_refuted) return std::vector<double>{};
        if (!found) found = seek(so_far);
        const bool within = found->proved && bracket_width(so_far.hierarchy_bound, found->value) <= options.tolerance;
        // An unproved control still yields its regime changes, since only a proved one can count
        // as within the tolerance.
        return within ? std::vector<double>{} : regime_changes(P, found->found);
    };
}

lower_side_stop stop_of(const moment_result& result)
{
    // The values are matched by position, so their order must follow the fields of
    // `lower_side_stop`.
    return {result.stopped_because, result.stopped_by_estimate, result.estimated_gap, result.proved_bound,
            result.tolerance};
}

control_guide guide_from(const control_problem& P, const adaptive_result& result)
{
    return P.dimension() == 1 ? guide_from_measure(result) : control_guide();
}

control_guide guide_from(const control_problem& P, const moment_result& result)
{
    return feedback_of(P, [&result](double t, const std::vector<double>& x) { return value_at(result, t, x); });
}

} // namespace occlp
