// dual_bound: a rigorous lower bound of the exact optimum of a GLPK linear
// program, proved from (approximate) row duals by weak duality in interval
// arithmetic (the safe bound of Neumaier and Shcherbina).
//
// For a minimisation min c'x subject to row bounds on Ax and x >= 0, and any
// row multipliers y with the right signs (y_i >= 0 where the row's lower bound
// is used, y_i <= 0 where its upper bound is), every feasible x has
//   c'x = y'Ax + r'x >= sum_i y_i b_i + sum_j min(0, r_j) u_j,
// with r = c - A'y and u_j an upper bound of column j. Rounding all of it
// downward makes the bound hold for the exact optimum of the program as it is
// stored, whatever the simplex got wrong. The inequality is the certificate
// of every method (dual_certificate.h), each column a group of its own.
#ifndef OCCLP_DUAL_BOUND_H
#define OCCLP_DUAL_BOUND_H

#include <iosfwd>
#include <string>
#include <vector>

#include <glpk.h>

#include "occlp/interval/decimal_bounds.h"

namespace occlp {

struct dual_bound {
    // A proved lower bound of the exact optimum, or -inf when none could be
    // proved (a column with a negative reduced cost and no proved upper bound,
    // a maximisation, a column that may be negative).
    double value;
    // The objective value the solver reported.
    double lp_value;
    // Columns whose reduced cost needed an upper bound that no row proves.
    int unbounded_columns;

    bool available() const;
    // The reported value is not trustworthy: it exceeds the proved bound by
    // more than 1e-6 relative.
    bool contradicts_lp_value() const;
};

// Upper bounds of the columns proved by the program itself: a column's own
// upper bound, and ub / a_ij (rounded up) for every row "a'x <= ub" whose
// coefficients are all non-negative (or "a'x >= lb" with all non-positive).
// +inf where nothing proves one. Requires non-negative columns to be useful.
std::vector<double> proved_column_upper_bounds(glp_prob* lp);

// The bound from the given row duals (1-based: entry 0 is not read).
dual_bound certify_lower_bound(glp_prob* lp, const std::vector<double>& row_duals);
// GLPK's row duals (1-based), refined by Newton steps on B' y = c_B with the
// simplex's final basis (residuals in long double, corrections by glp_btran).
// The basis of this program is ill-conditioned: one or two steps turn reduced
// costs of -1e-9 into -1e-15, and the bound follows. GLPK's duals unchanged
// when no factorization exists.
std::vector<double> refined_row_duals(glp_prob* lp, int steps = 2);
// The bound from the refined duals of the simplex's final basis.
dual_bound certify_lower_bound(glp_prob* lp);

// The bound, the solver's value and a reference value, one per line, each
// saying whether it is proved; and a warning line when they contradict. The
// bound is written with 12 significant digits rounded toward -inf, so that
// the decimal shown is proved too; the others to nearest, with 12 digits.
// Without a reference name there is no reference line.
void write_bound_report(std::ostream& out, const dual_bound& bound, double reference_value, const char* reference_name);

} // namespace occlp

#endif
