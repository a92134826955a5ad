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

#include <string>

#include "occlp/expression/expression.h"
#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

class hermite {
public:
    double lower = 0.0;     // x0
    double middle = 0.0;    // (x0 + x1) / 2 in doubles
    double upper = 0.0;     // x1
    expression shape;       // s, with x0 and x1 replaced by their values
    expression shape_prime; // s'

    explicit hermite(const interval& window);

    // An enclosure of s over X; empty for an empty X.
    interval evalue(const interval& X) const;
    // An enclosure of s' over X; s' is taken as 0 outside the window. Empty
    // for an empty X.
    interval evalue_prime(const interval& X) const;

private:
    static interval at(const expression& e, double v);
};

// fonction_test: a test function of time and state, the product of a smooth
// step in "t" and one in "x" on the windows of a box:
// phi(t, x) = s_t(t) s_x(x).
class fonction_test {
public:
    domain box;
    hermite factor_t;
    hermite factor_x;

    // The steps on D's "t" and "x" intervals ([0, 0] where D lacks them).
    explicit fonction_test(const domain& D);

    // Enclosures of phi, d phi/dt and d phi/dx over E (a variable E lacks
    // reads as [0, 0]), each the t factor times the x factor.
    interval evalue(const domain& E) const;
    interval evalue_d_dt(const domain& E) const;
    interval evalue_d_dx(const domain& E) const;

    // A gnuplot script `file` that draws "data.dat" as a surface, and
    // "data.dat": phi at the lower corner of the points of a 100 x 100 grid on
    // [-1, 1]^2 with steps 0.02 accumulated by addition, one block of lines
    // "x t value" per x. A file that cannot be opened is skipped and named on
    // standard error.
    void to_gnuplot(const std::string& file) const;
};

} // namespace occlp

#endif
