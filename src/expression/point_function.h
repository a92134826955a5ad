// point_function: an expression compiled for evaluation at points in double
// arithmetic, many times over, as a simulation or an optimizer asks.
//
// Nothing here is rigorous: rounding to nearest, no enclosure. What needs a
// proof evaluates the expression in interval arithmetic instead.
#ifndef OCCLP_POINT_FUNCTION_H
#define OCCLP_POINT_FUNCTION_H

#include <string>
#include <vector>

#include "occlp/expression/expression.h"

namespace occlp {

class point_function {
public:
    point_function() = default;
    // The expression as a function of the named variables, in that order;
    // a variable it reads that is not named reads as 0. Throws
    // std::invalid_argument for an empty tree or an operator symbol d/dv.
    point_function(const expression& e, const std::vector<std::string>& variables);

    // The value at the point (one value per named variable); NaN or an
    // infinity where the expression is not defined or overflows.
    double operator()(const double* point) const;
    double operator()(const std::vector<double>& point) const { return (*this)(point.data()); }

private:
    struct step {
        char kind;
        int left, right; // earlier steps, -1 for none
        int variable;    // the point's index for a variable, -1 for 0
        double value;    // a constant's
    };
    std::vector<step> steps_;
    mutable std::vector<double> values_;
};

} // namespace occlp

#endif
