// least_cost_bound: the lower bound that W = 0 proves in dual_certificate's
// inequality, from the data alone: every admissible trajectory costs at
// least T min l + min m, l's least value over [0, T] x X x U and m's over
// the final times and XT (with a free final time, the least of T min l over
// T in [earliest, latest]: the latest where min l < 0, the earliest where it
// is positive; on an infinite horizon, min l / rho). A relaxation's proved bound can fall below it (a low order
// of the moment hierarchy, a solver's inaccuracy), never the optimum.
#ifndef OCCLP_LEAST_COST_BOUND_H
#define OCCLP_LEAST_COST_BOUND_H

#include "occlp/expression/expression.h"
#include "occlp/interval/domain.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

// T min l + min m, rounded down; -inf where a datum is not bounded below
// over its box (the least over where it is defined: sqrt(x) counts x >= 0).
double least_cost_bound(const control_problem& P);

// The least value of e over the box, rounded down: bisection of the box,
// each part enclosed by the natural extension met with the mean-value form,
// until `evaluations` parts were enclosed or the least enclosure is within
// about 1e-12 of a value that e takes. -inf where e is not bounded below, or
// nowhere defined, on some part.
double least_value(const expression& e, const domain& box, int evaluations = 4000);

} // namespace occlp

#endif
