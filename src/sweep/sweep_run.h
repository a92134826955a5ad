// Solving the points of a sweep: in turn in one process, or shared among
// the ranks of an MPI run (sweep_ranks.h). Either way each point is solved
// by the caller's function and its row handed to `finished` as soon as it
// is there.
#ifndef OCCLP_SWEEP_RUN_H
#define OCCLP_SWEEP_RUN_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "occlp/sweep/sweep_csv.h"
#include "occlp/sweep/sweep_grid.h"

namespace occlp {

// Solves one point; a failure is its status, never an exception.
using point_solver = std::function<point_bracket(std::size_t point)>;
// Takes the row of a finished point and the seconds its solve took.
using row_sink = std::function<void(std::size_t point, const std::string& row, double seconds)>;

// The row of a point and the seconds its solve took.
struct solved_row {
    std::string row;
    double seconds = 0.0;
};
solved_row solve_row(const sweep_grid& grid, std::size_t point, const point_solver& solve);

// How the work went: its wall time, and the time the ranks spent solving.
struct sweep_outcome {
    int ranks = 1;
    std::size_t solved = 0;
    double seconds = 0.0, busy_seconds = 0.0;
    // The share of the ranks' time that went to no point.
    double idle_share() const;
};

sweep_outcome solve_points_in_turn(const sweep_grid& grid, const std::vector<std::size_t>& points,
                                   const point_solver& solve, const row_sink& finished);

// Progress on standard error: points done of all, the slowest so far, and
// the time left estimated from the pace of this run.
class sweep_progress {
public:
    sweep_progress(std::ostream& out, std::size_t points, std::size_t already_done);
    void point_done(double seconds);

private:
    std::ostream& out_;
    std::size_t points_, done_, done_here_ = 0;
    double slowest_ = 0.0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace occlp

#endif
