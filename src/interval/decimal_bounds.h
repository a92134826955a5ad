// Decimal texts on one side of a double, for reports and files whose
// numbers must keep an enclosure when they are read back.
#ifndef OCCLP_DECIMAL_BOUNDS_H
#define OCCLP_DECIMAL_BOUNDS_H

#include <string>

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

} // namespace occlp

#endif
