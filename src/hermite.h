// hermite: the smooth step of one variable "x" on a window [x0, x1]: 0 left
// of the window, 1 right of it, and in between the cubic that rises from 0 to
// 1 with zero slope at both ends,
//   s(x)  = (x0 - x)^2 (3 x1 - x0 - 2 x) / (x1 - x0)^3,
//   s'(x) = -6 (x0 - x)(x1 - x) / (x1 - x0)^3.
// Enclosures over an interval follow from the monotone pieces of s and s'
// (s rises; s' rises to the window's midpoint and falls again), with no
// bisection.
#ifndef OCCLP_HERMITE_H
#define OCCLP_HERMITE_H

#include "expression.h"
#include "interval.h"

class hermite {
public:
    double lower = 0.0;     // x0
    double middle = 0.0;    // (x0 + x1) / 2 in doubles
    double upper = 0.0;     // x1
    expression shape;       // s, with x0 and x1 replaced by their values
    expression shape_prime; // s'

    explicit hermite(const interval& window);

    // An enclosure of s over X.
    interval evalue(const interval& X) const;
    // An enclosure of s' over X; s' is taken as 0 outside the window.
    interval evalue_prime(const interval& X) const;

private:
    static interval at(const expression& e, double v);
};

#endif
