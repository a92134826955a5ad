// dual_certificate: a lower bound of the optimal cost of a control problem,
// proved from a relaxation's duals by weak duality in interval arithmetic.
// Every method's bound is this one inequality.
//
// Written with any function W(t, x), the cost of an admissible trajectory is
//   W(0, x(0)) + integral over [0, T] of r(t, x(t), u(t)) dt + (m - W(T, .))(x(T)),
//   r = l + dW/dt + grad W . f:
// the trajectory's occupation measure mu (mass T) integrates the residual r,
// its terminal measure nu (mass 1) the terminal residual m - W(T, .). A
// relaxation's dual is such a W: the combination of its test functions by
// the row duals y, the rows' right-hand sides b giving its value at the
// start. The reduced cost of a column encloses the residual (less the mass
// rows' duals) over the piece of the domain the column stands for. So,
// whatever the duals, every admissible trajectory costs at least
//   sum_i y_i b_i + sum over groups g of M_g min(0, least reduced cost in g),
// a group being columns whose total mass is at most M_g: all of mu's (T) or
// of nu's (1), or one column under a bound that the program proves. Where W
// is a polynomial and the masses are known (the moment method), the sum is
//   min over X0 of W(0, .) + T min r + min over XT of (m - W(T, .)),
// the measures' masses times their residuals' least values. A solver's
// inaccuracy makes the bound weaker, never false.
#ifndef OCCLP_DUAL_CERTIFICATE_H
#define OCCLP_DUAL_CERTIFICATE_H

#include "occlp/interval/interval.h"

namespace occlp {

class dual_certificate {
public:
    // sum_i y_i b_i, enclosed.
    explicit dual_certificate(const interval& dual_objective) : total_(dual_objective) {}

    // Columns of total mass at most `most_mass` (non-negative), whose least
    // reduced cost is at least `least_reduced_cost`: they add at least
    // most_mass min(0, least_reduced_cost).
    void add_group(const interval& most_mass, double least_reduced_cost);

    // A measure whose mass lies in `mass` (non-negative), over whose support
    // the residual is at least `least`: it adds mass * least, a positive
    // residual counting too (the moment method's measures have a known mass).
    void add_measure(const interval& mass, double least);

    // The bound, rounded down; -inf when it is not finite (a term that was
    // empty, NaN or unbounded).
    double lower_bound() const;

private:
    interval total_;
};

} // namespace occlp

#endif
