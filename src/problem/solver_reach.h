// solver_reach: how large the numbers of a program may be for the solvers
// here (CLP's rows, CSDP's matrices): past 1e15 their tolerances mean
// nothing, and a horizon or data that large (1e300) leave them stuck or
// failing. Every method refuses such a program in one line.
#ifndef OCCLP_SOLVER_REACH_H
#define OCCLP_SOLVER_REACH_H

#include <string>

namespace occlp {

class largest_magnitude {
public:
    // A NaN counts as beyond every reach; an infinity is left out (a row
    // without a bound): give NaN for an infinity that matters.
    void weigh(double v);
    double largest() const { return largest_; }
    // "" within the reach; else "`what` reach 1e+300 (the horizon, or the
    // data over the box, that large), beyond the 1e15 that the solver takes".
    std::string beyond_reach(const std::string& what) const;

private:
    double largest_ = 0.0;
};

} // namespace occlp

#endif
