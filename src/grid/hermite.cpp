/*
 * Encloses a cubic smooth step and its slope over an interval by evaluating them at a few points,
 * then multiplies a step in t by a step in x to form a test function. The window's ends are put
 * into both expressions once, at construction. After that, evalue and evalue_prime compare X with
 * the window to decide which point values bound the result, and to_gnuplot samples the product for
 * drawing.
 */
#include "occlp/grid/hermite.h"

#include <algorithm>
#include <fstream>

#include "occlp/interval/output_file.h"

namespace occlp {

namespace {

expression with_window(const char* text, double lower, double upper)
{
    return expression(text).substitute(lower, "x0").substitute(upper, "x1");
}

} // namespace

// The two expressions read lower and upper, so those fields must stay declared before shape and
// shape_prime.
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
    if (X.isEmpty()) return X;
    const double lo = X.inf(), hi = X.sup();
    // Since s rises, its value at lo bounds it below and its value at hi bounds it above. For the
    // window [0, 2] and X = [1, 5], L is just under s(1) = 0.5 and U is 1.
    const double L = lower > lo ? 0.0 : lo <= upper ? at(shape, lo).inf() : 1.0;
    const double U = lower > hi ? 0.0 : hi <= upper ? at(shape, hi).sup() : 1.0;
    return interval(L, U);
}

interval hermite::evalue_prime(const interval& X) const
{
    if (X.isEmpty()) return X;
    const double lo = X.inf(), hi = X.sup();
    // The formula is not zero outside the window, so the branches below use an end's value only
    // when that end lies inside.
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
            // X holds the peak, so the smallest slope is at one of its ends. For the window [0, 2]
            // and X = [0.5, 1.8], the ends give 0.5625 and 0.27 and the middle 0.75, hence about
            // [0.27, 0.75].
            L = upper > hi ? std::min(at_lo.inf(), at_hi.inf()) : 0.0;
        }
    } else if (upper > lo) { // X starts in the falling half
        L = upper > hi ? at_hi.inf() : 0.0;
        U = at_lo.sup();
    }
    return interval(L, U);
}

fonction_test::fonction_test(const domain& D) : box(D), factor_t(box["t"]), factor_x(box["x"]) {}

interval fonction_test::evalue(const domain& E) const
{
    return factor_t.evalue(E.at_or_zero("t")) * factor_x.evalue(E.at_or_zero("x"));
}

interval fonction_test::evalue_d_dt(const domain& E) const
{
    return factor_t.evalue_prime(E.at_or_zero("t")) * factor_x.evalue(E.at_or_zero("x"));
}

interval fonction_test::evalue_d_dx(const domain& E) const
{
    return factor_t.evalue(E.at_or_zero("t")) * factor_x.evalue_prime(E.at_or_zero("x"));
}

void fonction_test::to_gnuplot(const std::string& file) const
{
    domain square;
    square["x"] = interval(-1.0, 1.0);
    square["t"] = interval(-1.0, 1.0);

    std::ofstream script;
    if (open_output(script, file)) {
        script << "set samples 21, 21 \n " << '\n'
               << "set isosamples 11, 11 " << '\n'
               << "set title \"essai\"  " << '\n'
               << "set xlabel \"x axis\"  " << '\n'
               << "set xrange [ -1.0 : 1.0 ] noreverse nowriteback " << '\n'
               << "set ylabel \"t axis\"  " << '\n'
               << "set yrange [ -1.0 : 1.0 ] noreverse nowriteback " << '\n'
               << "set zlabel \"value axis\"  " << '\n'
               << "splot \"data.dat\" with lines " << '\n'
               << "pause -1 " << '\n'
               << "" << '\n';
    }

    const double dx = 0.01 * square["x"].width();
    const double dt = 0.01 * square["t"].width();
    std::ofstream data;
    if (!open_output(data, "data.dat")) return;
    // The coordinates are accumulated, not computed from an index: the grid
    // written is that of repeated additions (its 51st x is 6.17562e-16).
    for (double x = square["x"].inf(); square["x"].sup() > x; x += dx) {
        for (double t = square["t"].inf(); square["t"].sup() > t; t += dt) {
            domain point;
            point["x"] = interval(x);
            point["t"] = interval(t);
            data << x << ' ' << t << ' ' << evalue(point).inf() << '\n';
        }
        // The blank line ends one scan line, which splot needs to join the points into a surface.
        data << '\n';
    }
}

} // namespace occlp
