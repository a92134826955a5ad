/*
 * Solves and times single points, works through a list of them in one process, and prints progress
 * with an estimate of the time left. The loop here and the MPI ranks share solve_row, so that rows
 * and timings are made the same way in both.
 */
#include "occlp/sweep/sweep_run.h"

#include <algorithm>
#include <cstdio>

namespace occlp {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string duration_text(double seconds)
{
    char text[32];
    // 90 seconds print as "90.0 s", 120 as "2.0 min" and 7200 as "2.0 h".
    if (seconds < 120.0)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else if (seconds < 7200.0)
        std::snprintf(text, sizeof text, "%.1f min", seconds / 60.0);
    else
        std::snprintf(text, sizeof text, "%.1f h", seconds / 3600.0);
    return text;
}

} // namespace

solved_row solve_row(const sweep_grid& grid, std::size_t point, const point_solver& solve)
{
    const auto start = std::chrono::steady_clock::now();
    const point_bracket bracket = solve(point);
    // Taken before the row is formatted, so that the time covers the solve alone; the row and the
    // caller get the same number.
    const double seconds = seconds_since(start);
    return {sweep_csv_row(grid, point, bracket, seconds), seconds};
}

double sweep_outcome::idle_share() const
{
    // Four ranks over 10 s have 40 s available; 30 busy seconds leave a share of 0.25. A run of no
    // length counts as not idle, and the maximum keeps the share from falling below zero.
    const double available = ranks * seconds;
    return available > 0.0 ? std::max(0.0, 1.0 - busy_seconds / available) : 0.0;
}

sweep_outcome solve_points_in_turn(const sweep_grid& grid, const std::vector<std::size_t>& points,
                                   const point_solver& solve, const row_sink& finished)
{
    sweep_outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    for (const std::size_t point : points) {
        const solved_row solved = solve_row(grid, point, solve);
        outcome.busy_seconds += solved.seconds;
        ++outcome.solved;
        finished(point, solved.row, solved.seconds);
    }
    outcome.seconds = seconds_since(start);
    return outcome;
}

sweep_progress::sweep_progress(std::ostream& out, std::size_t points, std::size_t already_done)
    : out_(out), points_(points), done_(already_done)
{
}

void sweep_progress::point_done(double seconds)
{
    ++done_;
    ++done_here_;
    slowest_ = std::max(slowest_, seconds);
    out_ << "occlp: sweep: " << done_ << " of " << points_ << " points, the slowest " << duration_text(slowest_);
    if (done_ < points_) {
        // Only points of this run set the pace, since resumed ones took none of its time. With 4
        // of 10 kept and 2 more done in 60 s, the pace is 30 s and the 4 left need "2.0 min". The
        // count was raised above, so the divisor is at least 1.
        const double pace = seconds_since(start_) / static_cast<double>(done_here_);
        out_ << ", about " << duration_text(pace * static_cast<double>(points_ - done_)) << " left";
    }
    out_ << '\n';
}

} // namespace occlp
