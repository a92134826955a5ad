// Decimal texts on one side of a double, for reports and files whose
// numbers must keep an enclosure when they are read back.
#ifndef OCCLP_DECIMAL_BOUNDS_H
#define OCCLP_DECIMAL_BOUNDS_H

#include <string>

#include "occlp/interval/interval.h"

namespace occlp {

// x written with `digits` significant digits (1 to 17), rounded toward -inf:
// the decimal never exceeds x. "inf", "-inf" and "nan" as printf writes them.
std::string decimal_below(double x, int digits);
// The same rounded toward +inf: the decimal is never below x.
std::string decimal_above(double x, int digits);

// The shortest decimal that reads back as x (0.1 for the double nearest to
// 0.1): the double exactly, and the number a user wrote where it was that.
std::string shortest_decimal(double x);

// The real number a decimal text writes (as strtod reads it), between two
// doubles: the largest double not above it and the smallest not below it,
// equal when a double is that number. Infinite ends where it overflows.
struct decimal_enclosure {
    double below, above;
    bool exact() const { return below == above; }
};
decimal_enclosure enclosure_of_decimal(const char* text);

// An interval whose ends are decimals, which the doubles may not hold (a
// bound of 0.3, a start of 0.1). `around` is the smallest interval of
// doubles that holds it: what a relaxation or an enclosure takes, since a
// relaxation over a larger box is still one. `inside` is the largest
// interval of doubles that it holds: what a proved control must keep to. A
// point that no double is has an empty inside. The two are the same
// interval where the doubles hold both ends.
struct decimal_interval {
    interval around, inside;

    decimal_interval() = default;
    // Ends that are doubles. NOLINTNEXTLINE: such an interval is exact
    decimal_interval(const interval& exact) : around(exact), inside(exact) {}
    decimal_interval(const interval& around_, const interval& inside_) : around(around_), inside(inside_) {}
    // [lower, upper] of two decimal texts, as strtod reads them.
    static decimal_interval of_decimals(const char* lower, const char* upper);

    // Everything that encloses reads the interval around.
    operator const interval&() const { return around; } // NOLINT
    double inf() const { return around.inf(); }
    double sup() const { return around.sup(); }
    double mid() const { return around.mid(); }
    double width() const { return around.width(); }
    // One number: a point, or two ends no double tells apart.
    bool is_point() const { return around.isPoint() || inside.isEmpty(); }
    // Whether the doubles hold it exactly.
    bool exact() const { return around == inside; }
};

} // namespace occlp

#endif
