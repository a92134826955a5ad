// The proof stage: the lower bound that a solve's row duals prove for the
// control problem itself (dual_certificate.h), and the candidate value
// function they stand for.
//
// With the duals y of the masses and of the Liouville rows, every admissible
// trajectory costs at least
//   y_mu T + y_nu + sum_t y_t b_t + T min(0, min over mu columns of d_j)
//                                 + min(0, min over nu columns of d_j),
// b_t the right-hand side -phi_t(X0) and d_j the lower end of the column's
// cost minus y'(column) over its coefficient intervals, which hold the
// residual over the column's cell: all in interval arithmetic, rounded down.
#ifndef OCCLP_PROOF_H
#define OCCLP_PROOF_H

#include <vector>

#include "occlp/cells/assembly.h"
#include "occlp/cells/cell_program.h"

namespace occlp {

// A column as the proof reads it: of nu (mass 1) or of mu (mass T), the
// lower end of its cost, and its coefficient in Liouville row t,
// (*rows)[t].at[corner] (entering that row with a minus sign for nu).
struct bound_column {
    bool terminal = false;
    double cost = 0.0;
    const std::vector<corner_values>* rows = nullptr;
    int corner = 0;
};

// The bound above; -inf when anything is not finite.
double proved_lower_bound(const interval& horizon, const std::vector<interval>& right_hand_sides, const program_duals& y,
                          const std::vector<bound_column>& columns);
// The same over every column of the program.
double proved_lower_bound(const cell_program& program, const program_duals& y);

// W = sum_t y_t phi_t over the Liouville rows: the dual's value function,
// up to sign, as one more test function whose band is its own (scaled by a
// power of two where the duals are beyond 2^20).
chebyshev_series dual_combination(const cell_program& program, const program_duals& y);

} // namespace occlp

#endif
