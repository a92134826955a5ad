/*
 * Supplies the steps of one round of the method: scaling the problem at an order that fits its
 * data, keeping the time limit, and solving a moment program with CSDP. The clock is asked between
 * rounds whether another may start, and can have its limit lengthened once. solve_program
 * eliminates the equality rows, builds the semidefinite form and solves it within the seconds
 * left, recording sizes, status and value in the round.
 */
#include "occlp/moments/program_round.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "occlp/moments/solver_progress.h"
#include "occlp/problem/stop_request.h"

namespace occlp {

// The problem scaled for the order, the order raised where the data need
// more; nullopt past order 30.
std::optional<scaled_problem> scaled_at_least(const control_problem& P, int& order)
{
    for (; order <= 30; ++order) {
        try {
            scaled_problem S = scaled_problem_at_order(P, order);
            if (least_order(S) <= order) return S;
        } catch (const order_too_low&) {
            // A lower order that is too low just leads to the next one; at 30 the exception goes
            // on to the caller. order is the caller's variable and ends at the order found.
            if (order == 30) throw;
        }
    }
    return std::nullopt;
}

// Keeps a pointer to options.more_time, so the options must outlive the clock.
round_clock::round_clock(const moment_options& options)
    : start_(std::chrono::steady_clock::now()), limit_(options.max_seconds), more_time_(&options.more_time)
{
}

double round_clock::seconds_spent() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double round_clock::seconds_left() const { return limit_ - seconds_spent(); }

std::string round_clock::why_no_next_round(const moment_result& so_far)
{
    if (stop_requested()) return "a stop was asked for";
    if (!(seconds_left() > 0.0) && !lengthened(so_far)) return "the time limit passed";
    return "";
}

bool round_clock::lengthened(const moment_result& so_far)
{
    if (asked_ || !*more_time_ || stop_requested() || !std::isfinite(limit_)) return false;
    // Set before the call, so that the question is put once whatever the answer.
    asked_ = true;
    const double more = (*more_time_)(so_far);
    if (!(more > 0.0 && more > seconds_left())) return false;
    // The answer counts from now: with a limit of 60, 62 seconds spent and 30 granted, the limit
    // becomes 60 + 30 + 2 = 92.
    limit_ += more - seconds_left();
    given_ = true;
    return true;
}

solved_program solve_program(const moment_program& program, const moment_options& options, double seconds_left,
                             std::ostream* progress, moment_round& round)
{
    solved_program out;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds_since_start = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        out.E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    } catch (const inconsistent_rows& error) {
        round.solver_status = error.what();
        return out;
    }
    out.sdp = semidefinite_form(program, out.E);
    round.sdp_variables = out.sdp.variables;
    round.blocks = static_cast<int>(out.sdp.block_sizes.size());
    for (const int s : out.sdp.block_sizes) round.largest_block = std::max(round.largest_block, s);
    csdp_settings settings;
    // The time that elimination and building took comes off the solver's share.
    settings.seconds = seconds_left - seconds_since_start();
    settings.threads = options.solver_threads;
    settings.sweep_ranks = options.sweep_ranks;
    std::optional<progress_line> line;
    if (progress) {
        line.emplace(*progress, options.progress_on_terminal, round.order, settings.seconds, 2.0, round.slabs);
        settings.observer = [&line](const sdp_iterate& at) { line->show(at); };
    }
    out.solution = solve_with_csdp(out.sdp, settings);
    // The observer holds a reference to line, so it may end only after the solve.
    line.reset();
    round.solver_status = out.solution.status;
    round.sdp_seconds = seconds_since_start();
    out.usable = out.solution.usable();
    if (out.usable) round.sdp_value = out.solution.value;
    return out;
}

} // namespace occlp
