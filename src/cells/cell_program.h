// cell_program: what the adaptive relaxation's linear program is made of,
// kept from one round to the next: the partition of X x U (the occupation
// measure mu) and of XT (the terminal measure nu) into cells, the test
// functions, and each cell's coefficients in the cost and in every row.
// The stages around it read it (assembly, proof, estimate) or change it
// (halving, new test functions); the solver keeps its basis by the ids of
// its cells and test functions.
#ifndef OCCLP_CELL_PROGRAM_H
#define OCCLP_CELL_PROGRAM_H

#include <utility>
#include <vector>

#include "occlp/cells/chebyshev_series.h"
#include "occlp/cells/corner_cells.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// A cell of mu or nu and its coefficients, with the mass the last solve put
// on it.
template <class Cell, class Data>
struct tracked {
    const Cell& cell() const { return data.cell; }

    Data data; // the cell, and what its rows read
    long id;
    corner_values cost;
    std::vector<corner_values> rows; // one per test function, in order
    double mass = 0.0, mean_control = 0.0;
};

using mu_tracked = tracked<mu_cell, cell_data>;
using nu_tracked = tracked<nu_cell, terminal_data>;

struct tracked_test {
    chebyshev_series phi;
    long id;
    interval rhs; // -phi(X0)
    bool is_combination = false;
};

// A cell halved: the id of the cell it was, its own, and which half of it
// along which axis (a state, or n for u).
struct halving {
    long parent, child;
    int axis, half;
};

class cell_program {
public:
    // The test functions up to `first_degree`, of a series that will reach
    // `degree` (the cells keep tables up to it), on the first partition:
    // the same number of parts along each state's bounds (and U's when some
    // integrand is curved in u), their product at most `initial_cells`; a
    // terminal point is one part.
    cell_program(const control_problem& P, int degree, int first_degree, int initial_cells);

    const control_problem& problem() const { return P_; }
    const corner_coefficients& coefficients() const { return coefficients_; }
    int dimension() const { return n_; }
    // X, the test functions' box.
    const std::vector<interval>& state_box() const { return state_box_; }
    // The highest total degree of the test functions held.
    int degree() const { return degree_; }
    const std::vector<mu_tracked>& mu() const { return mu_; }
    const std::vector<nu_tracked>& nu() const { return nu_; }
    std::vector<mu_tracked>& mu() { return mu_; }
    std::vector<nu_tracked>& nu() { return nu_; }
    const std::vector<tracked_test>& tests() const { return tests_; }
    // Corner columns and two slacks per test function.
    int columns() const;

    // T_alpha for the total degrees not held yet, up to `degree`.
    void add_degrees(int degree);
    void add_test(chebyshev_series phi, bool combination = false);
    // Every dual combination but the latest.
    void drop_old_combinations();

    // Halves each cell along its axis (-1: kept), by position in mu() and
    // nu(); the halves take the cell's place. Returns the halvings, of mu's
    // cells and of nu's.
    std::pair<std::vector<halving>, std::vector<halving>> halve(const std::vector<int>& mu_axes,
                                                                const std::vector<int>& nu_axes);

private:
    long add_mu(const mu_cell& cell);
    long add_nu(const nu_cell& cell);

    const control_problem& P_;
    int n_;
    std::vector<interval> state_box_, start_box_; // X and X0
    corner_coefficients coefficients_;
    std::vector<tracked_test> tests_;
    std::vector<mu_tracked> mu_;
    std::vector<nu_tracked> nu_;
    long next_id_ = 0;
    int degree_ = 0;
};

// Halves of a side; a side whose midpoint is one of its ends cannot be
// halved.
interval halve(const interval& side, int half);
bool too_narrow(const interval& side);

} // namespace occlp

#endif
