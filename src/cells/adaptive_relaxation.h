// The adaptive relaxation of a control problem of n states and one control:
// a linear program over the corner columns of a partition of X x U (the
// occupation measure mu, total mass T) and of XT (the terminal measure nu,
// mass 1), with Liouville rows for the tensor Chebyshev polynomials of the
// states up to a total degree and,
// after each solve, for the dual combination of them. Each row's coefficient
// intervals hold the true ones (corner_cells.h), so every admissible
// trajectory's measures satisfy the rows: a valid relaxation. After each
// solve the cells that carry the largest share of the error indicators are
// halved and the program is solved again from the last basis. The bound
// reported is proved for the control problem itself (proof.h).
//
// Each round runs the stages in turn, each a unit of its own:
//   assemble (assembly.h)    the cell program as a linear program;
//   solve (warm_solver.h)    CLP's dual simplex from the last basis;
//   prove (proof.h)          the bound that the row duals prove;
//   estimate (estimate.h)    what each cell's bands can still cost;
//   refine (refinement.h)    mark cells, halve them, carry the basis;
// then the dual combination and the next degrees join the test functions
// (cell_program.h, which holds the cells, test functions and coefficients).
#ifndef OCCLP_ADAPTIVE_RELAXATION_H
#define OCCLP_ADAPTIVE_RELAXATION_H

#include <cmath>
#include <iosfwd>
#include <string>
#include <vector>

#include "occlp/cells/assembly.h"
#include "occlp/cells/corner_cells.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// The degree of the test functions that measurement chose for n states:
// with more, the rows' bands grow faster than what they resolve.
int default_degree(int states);

struct adaptive_options {
    int degree = 0;             // of the test functions T_alpha, 1 <= |alpha| <= degree; 0: default_degree
    double tolerance = 1e-6;    // stop when the estimated remaining gap is below it
    int max_columns = 200000;   // stop before the program would grow past it
    // Refine the cells carrying this share of the indicators, and with them
    // every cell with a column whose reduced cost is below the width of its
    // coefficients weighted by the row duals: its band could make it take
    // mass.
    double marking_share = 0.9;
    // Cells of X to begin with, as parts of each state's bounds (and of U
    // when it is cut), equal in number and their product at most this.
    int initial_cells = 16;
    int max_rounds = 1000;
    // The run's wall time: no stage of a round begins that would end past
    // it at the rate its last two grew, and CLP stops a solve at it.
    double max_seconds = HUGE_VAL;
};

// One solve.
struct adaptive_round {
    int round = 0;
    int columns = 0, rows = 0;
    double lp_value = 0.0, proved_bound = 0.0, estimated_gap = 0.0, seconds = 0.0;
};

struct adaptive_result {
    // The best round's proved lower bound of the optimal cost (a round's
    // bound can fall below an earlier one's); -inf when none was proved.
    double proved_bound = 0.0;
    int best_round = 0;
    // The last round's figures.
    double lp_value = 0.0;
    double estimated_gap = 0.0; // the sum of the indicators of the last round
    int rounds = 0, columns = 0, rows = 0;
    std::string stopped_because;
    // Whether the refinement stopped on its estimate of the gap, which only
    // an upper bound can confirm; and the tolerance it was given.
    bool stopped_by_estimate = false;
    double tolerance = 0.0;
    // Whether some Liouville row of the last solve carries a dual: where
    // none does, the bound is the least cost over the cells, which the
    // dynamics did not raise.
    bool rows_bind = false;
    std::vector<adaptive_round> history;
    // The final partition, the mass the last solve put on each cell and the
    // mean control of that mass (from its corners' weights).
    std::vector<mu_cell> cells;
    std::vector<double> cell_mass, cell_mean_control;
    std::vector<nu_cell> terminal_cells;
    std::vector<double> terminal_mass;
    // The last solve's test functions and row duals: W = sum_t y_t phi_t is
    // an approximate value function.
    std::vector<chebyshev_series> test_functions;
    program_duals duals;
};

// The marginal of mu on the first state x, on the common refinement of the
// cells' x-intervals (ends[i], ends[i + 1]): each cell's mass spread over
// its x-interval in proportion to length, and the mean control of the mass
// on each slice.
struct state_marginal {
    std::vector<double> ends, mass, mean_control;
};
state_marginal x_marginal(const adaptive_result& result);

// Runs the refinement until the estimated gap is below the tolerance, the
// columns would exceed their limit, the rounds theirs, the time its own,
// the bound stalls or the solver fails on a refined program; a solve that
// the time limit stops leaves the bound of the rounds before it. One line
// per round on `progress`
// when it is given. Throws std::invalid_argument for a problem that
// `control_problem::check` refuses or of more than seven states (2^8
// corners a cell), data not defined and bounded on some
// cell, options out of range or a first program larger than the column
// limit; std::runtime_error when the solver fails on the first program or
// the time limit stops it.
adaptive_result solve_adaptive(const control_problem& P, const adaptive_options& options, std::ostream* progress);

} // namespace occlp

#endif
