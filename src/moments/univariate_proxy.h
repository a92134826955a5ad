// univariate_proxy: a polynomial that encloses a function of one variable
// over its bounds, for data that are not polynomials (cosh(x), exp(-t)):
// the Chebyshev interpolant of the function in the scaled coordinate z_i
// (v = centre + half_width z_i), its constant widened by a proved bound of
// the interpolation error. The SDP takes the interpolant (the midpoints);
// the proof takes the enclosure, and with it the function itself.
#ifndef OCCLP_UNIVARIATE_PROXY_H
#define OCCLP_UNIVARIATE_PROXY_H

#include <string>

#include "occlp/expression/expression_tree.h"
#include "occlp/moments/polynomial.h"

namespace occlp {

struct univariate_proxy {
    polynomial enclosure; // of `coordinates` variables, reading z_i alone
    double error = 0.0;   // the proved bound of |g - interpolant| over the bounds
};

// The subtree at `index` of the tree, a function g of `variable` alone,
// raised to the power.
// The error is proved by Taylor expansions of g minus the interpolant on
// 32 pieces of [-1, 1], with the remainder's coefficient over each piece
// (automatic differentiation in interval arithmetic); +inf, and an empty
// enclosure, where g is not defined or not smooth enough on the bounds.
univariate_proxy proxy_of(const tree_t& tree, int index, const std::string& variable, const interval& centre,
                          const interval& half_width, int coordinates, int i, int degree, int power = 1);

} // namespace occlp

#endif
