// chebyshev_series: a polynomial of one variable x in [a, b], held as
// sum_k c_k T_k(s) with s = (2 x - a - b) / (b - a) and interval coefficients,
// so that a combination or a derivative computed in interval arithmetic
// still encloses the exact polynomial. The test functions of the adaptive
// relaxation; a combination of them is one series, whose enclosures are far
// narrower than the sum of its parts'.
#ifndef OCCLP_CHEBYSHEV_SERIES_H
#define OCCLP_CHEBYSHEV_SERIES_H

#include <vector>

#include "interval.h"

class chebyshev_series {
public:
    // The zero polynomial on [a, b] (a < b).
    chebyshev_series(double a, double b);
    // T_k of the scaled variable on [a, b].
    static chebyshev_series basis(double a, double b, int k);

    double lower() const { return a_; }
    double upper() const { return b_; }
    // The highest degree held (-1 for none).
    int degree() const { return static_cast<int>(coefficients_.size()) - 1; }
    const std::vector<interval>& coefficients() const { return coefficients_; }

    // An enclosure of the polynomial over x: Clenshaw's recurrence in
    // interval arithmetic, intersected with the mean-value form around x's
    // midpoint when x is not a point. x may leave [a, b]: T_k is a
    // polynomial everywhere.
    interval operator()(const interval& x) const;
    // d/dx, every coefficient enclosed.
    chebyshev_series derivative() const;

    // this + y g, on the same interval [a, b].
    chebyshev_series& add(const interval& y, const chebyshev_series& g);

private:
    interval clenshaw(const interval& x) const;

    double a_, b_;
    std::vector<interval> coefficients_;
};

#endif
