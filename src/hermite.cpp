/*
 * Encloses a cubic step and its slope over an interval by evaluating them at single points. The
 * constructor fixes the window's ends in both expressions; each enclosure then places X against
 * the window and takes the outer ends of the results at the points where the extremes lie.
 */
#include "hermite.h"

#include <algorithm>

namespace {

expression with_window(const char* text, double lower, double upper)
{
    return expression(text).substitute(lower, "x0").substitute(upper, "x1");
}

} // namespace

hermite::hermite(const interval& window)
    : lower(window.inf()), middle((window.inf() + window.sup()) * 0.5), upper(window.sup()),
      shape(with_window("((x0-x)^2*(-2*x-x0+3*x1))/((x1-x0)^3)", lower, upper)),
      shape_prime(with_window("(-6*(x0-x)*(x1-x))/((x1-x0)^3)", lower, upper))
{
}

interval hermite::at(const expression& e, double v)
{
    domain point;
    point["x"] = interval(v);
    return e.Evalue(point);
}

interval hermite::evalue(const interval& X) const
{
    const double lo = X.inf(), hi = X.sup();
    // The cubic itself must not be used outside the window: on [0, 1] it gives -4 at x = 2, where
    // the step is 1.
    const double L = lower > lo ? 0.0 : lo <= upper ? at(shape, lo).inf() : 1.0;
    const double U = lower > hi ? 0.0 : hi <= upper ? at(shape, hi).sup() : 1.0;
    return interval(L, U);
}

interval hermite::evalue_prime(const interval& X) const
{
    const double lo = X.inf(), hi = X.sup();
    const interval at_lo = at(shape_prime, lo);
    const interval at_middle = at(shape_prime, middle);
    const interval at_hi = at(shape_prime, hi);
    double L = 0.0, U = 0.0;
    if (lower > lo) { // X starts left of the window
        U = lower > hi ? 0.0 : middle > hi ? at_hi.sup() : at_middle.sup();
    } else if (middle > lo) { // X starts in the rising half
        if (middle > hi) {
            L = at_lo.inf();
            U = at_hi.sup();
        } else {
            U = at_middle.sup();
            // X spans the peak, so the minimum is at one of its ends: for the window [0, 1] and X
            // = [0.25, 0.6], the slopes 1.125 and 1.44 give L = 1.125, and the midpoint gives U =
            // 1.5.
            L = upper > hi ? std::min(at_lo.inf(), at_hi.inf()) : 0.0;
        }
    } else if (upper > lo) { // X starts in the falling half
        L = upper > hi ? at_hi.inf() : 0.0;
        U = at_lo.sup();
    }
    return interval(L, U);
}
