// time_control: a control as a function of time, linear on each piece of
// [0, T]: what the upper bound proves the cost of.
//
// The pieces' ends are multiples of 2^-20 (exact as doubles and as short
// decimals) and the values are doubles, so that the control written with 17
// significant digits is the control proved, and can be proved again.
#ifndef OCCLP_TIME_CONTROL_H
#define OCCLP_TIME_CONTROL_H

#include <string>
#include <vector>

namespace occlp {

struct time_control {
    // 0 = times[0] < times[1] < ... < times[K] = T.
    std::vector<double> times;
    // at_start[k][j], at_end[k][j]: control j at the ends of piece k; it is
    // linear in between (constant when the two are equal).
    std::vector<std::vector<double>> at_start, at_end;

    std::size_t pieces() const { return at_start.size(); }
    double final_time() const { return times.back(); }
    // The controls at time t (the later piece at a piece's end; the first
    // or last piece's end value outside [0, T]), in doubles; empty without
    // pieces.
    std::vector<double> at(double t) const;
};

// The continuous control through `values[k]` at the times `times[k]`.
time_control through_nodes(const std::vector<double>& times, const std::vector<std::vector<double>>& values);

// Rounds a time to the nearest multiple of 2^-20.
double switching_time(double t);
// The decimal of a double, exactly, without trailing zeros (at most 20
// digits after the point for a multiple of 2^-20).
std::string exact_decimal(double t);

} // namespace occlp

#endif
