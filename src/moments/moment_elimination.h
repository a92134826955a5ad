// moment_elimination: the equality rows of a moment program solved for some
// of its unknowns, so that the semidefinite program has the others alone as
// its free variables (CSDP takes no equalities beside its cone). Sparse
// Gauss-Jordan elimination with a pivot of few entries among those of large
// magnitude (Markowitz with threshold), and the multipliers of the rows
// recovered for a given vector of reduced costs.
#ifndef OCCLP_MOMENT_ELIMINATION_H
#define OCCLP_MOMENT_ELIMINATION_H

#include <stdexcept>
#include <vector>

#include "occlp/moments/moment_relaxation.h"

namespace occlp {

// constant + sum over k of terms[k] z_k, z the free unknowns.
struct affine_form {
    double constant = 0.0;
    linear_form terms;
};

struct eliminated_unknowns {
    std::vector<int> free;                   // the unknown that z_k is
    std::vector<affine_form> unknown;        // every unknown in z
    std::vector<int> independent_rows;       // the rows solved, one per pivot
    std::vector<int> pivots;                 // the unknown each solved
    double largest_dependent_residual = 0.0; // of the rows found dependent
};

// Rows that no measures satisfy, as the elimination finds in floating point
// (a combination of them whose left side vanishes and whose right side does
// not): the problem then seems to have no admissible trajectory.
class inconsistent_rows : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws inconsistent_rows when the rows are inconsistent.
eliminated_unknowns eliminate(const std::vector<linear_form>& rows, const std::vector<double>& rhs, int unknowns);

// Multipliers w of the rows, with w_i = 0 on the dependent ones, such that
// (A^T w)_p = g_p at every pivot p (a dense solve of the pivot columns).
std::vector<double> row_multipliers(const std::vector<linear_form>& rows, const eliminated_unknowns& E,
                                    const std::vector<double>& g);

} // namespace occlp

#endif
