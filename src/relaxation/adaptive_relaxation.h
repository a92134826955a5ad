// The adaptive relaxation of a control problem of one state and one control:
// a linear program over the corner columns of a partition of X x U (the
// occupation measure mu, total mass T) and of XT (the terminal measure nu,
// mass 1), with Liouville rows for Chebyshev test functions of the state and,
// after each solve, for the dual combination of them. Each row's coefficient
// intervals hold the true ones (corner_cells.h), so every admissible
// trajectory's measures satisfy the rows: a valid relaxation. After each
// solve the cells that carry the largest share of the error indicators are
// halved and the program is solved again from the last basis.
//
// The bound reported is proved for the control problem itself: from the
// final row duals y, every admissible trajectory costs at least
//   sum_i y_i b_i + T min(0, min over mu columns of d_j)
//                 + min(0, min over nu columns of d_j),
// with d_j the column's cost minus y'(column) over its coefficient
// intervals, all in interval arithmetic and rounded down.
#ifndef OCCLP_ADAPTIVE_RELAXATION_H
#define OCCLP_ADAPTIVE_RELAXATION_H

#include <iosfwd>
#include <string>
#include <vector>

#include "control_problem.h"
#include "corner_cells.h"

struct adaptive_options {
    int degree = 24;            // test functions T_1 ... T_degree of the scaled state
    double tolerance = 1e-6;    // stop when the estimated remaining gap is below it
    int max_columns = 200000;   // stop before the program would grow past it
    double marking_share = 0.9; // refine the cells carrying this share of the indicators
    int initial_cells = 16;     // parts of X (and of U when it is cut) to begin with
    int max_rounds = 1000;
};

// One solve.
struct adaptive_round {
    int round = 0;
    int columns = 0, rows = 0;
    double lp_value = 0.0, proved_bound = 0.0, estimated_gap = 0.0, seconds = 0.0;
};

struct adaptive_result {
    // A proved lower bound of the optimal cost; -inf when none was proved.
    double proved_bound = 0.0;
    double lp_value = 0.0;
    double estimated_gap = 0.0; // the sum of the indicators of the last round
    int rounds = 0, columns = 0, rows = 0;
    std::string stopped_because;
    std::vector<adaptive_round> history;
    // The final partition, the mass the last solve put on each cell and the
    // mean control of that mass (from its corners' weights).
    std::vector<mu_cell> cells;
    std::vector<double> cell_mass, cell_mean_control;
    std::vector<nu_cell> terminal_cells;
    std::vector<double> terminal_mass;
};

// Runs the refinement until the estimated gap is below the tolerance, the
// columns would exceed their limit or the rounds theirs; one line per round
// on `progress` when it is given. Throws std::invalid_argument for a problem
// that `control_problem::check` refuses or options out of range.
adaptive_result solve_adaptive(const control_problem& P, const adaptive_options& options, std::ostream* progress);

#endif
