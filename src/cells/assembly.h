// The assembly stage: the cell program as the linear program a solver
// loads, and the solver's answer read back into the cells.
//
// Rows 0 and 1 fix the masses of mu (T) and nu (1). Each test function phi_t
// has two rows in centre-radius form,
//   |sum_j c_j w_j - b| <= sum_j r_j w_j + r_b,
// a centre row (sum of centres - s+ + s- = centre of the right-hand side)
// and a radius row (s+ + s- - sum of radii <= radius of the right-hand
// side), with [c_j - r_j, c_j + r_j] holding the column's coefficient
// interval: as the bands shrink, the pair stays well conditioned where rows
// of lower and upper ends would become parallel. Columns: the corners of
// the cells of mu, then of nu, in the program's order, then two slacks per
// test function. Every column and row has a key that outlives the program,
// by which a basis is carried to the next one.
#ifndef OCCLP_ASSEMBLY_H
#define OCCLP_ASSEMBLY_H

#include <vector>

#include "occlp/cells/cell_program.h"

namespace occlp {

// Columns at or above zero, unbounded above; rows between their bounds
// (+-HUGE_VAL: none). The matrix by columns: the entries of column j are
// index/element[start[j] .. start[j + 1]).
struct assembled_program {
    std::vector<double> row_lower, row_upper;
    std::vector<double> objective;
    std::vector<int> start{0}, index;
    std::vector<double> element;
    std::vector<long long> column_keys, row_keys;

    int rows() const { return static_cast<int>(row_lower.size()); }
    int columns() const { return static_cast<int>(objective.size()); }
};

assembled_program assemble(const cell_program& program);

// The keys of a corner's column: the cell's id and the corner (below 2^8:
// problems of at most seven states).
constexpr int max_states = 7;
long long mu_key(long id, int corner);
long long nu_key(long id, int corner);

// The row duals of a solve: of the masses of mu and nu, and of each test
// function's centre row.
struct program_duals {
    double mu_mass = 0.0, nu_mass = 0.0;
    std::vector<double> rows;
};
program_duals read_duals(const cell_program& program, const std::vector<double>& row_duals);

// The position of a test function's centre row (its radius row follows).
inline int centre_row(std::size_t test) { return 2 + 2 * static_cast<int>(test); }

// Each cell's mass and the mean control of it, from the columns' values.
void record_masses(cell_program& program, const std::vector<double>& column_values);

} // namespace occlp

#endif
