// zero_contour: where a function sampled on a regular grid of the plane
// crosses 0, as polylines (marching squares). A corner is inside where the
// sample is below 0, outside where it is 0 or above; a cell's edge between
// the two is crossed where the line between its samples is 0. A cell with
// a corner that is not a number is crossed nowhere. Each crossing is shared
// by the cells on both sides of its edge, so that the cells' segments join
// into polylines, closed where the crossing curve is.
#ifndef OCCLP_ZERO_CONTOUR_H
#define OCCLP_ZERO_CONTOUR_H

#include <utility>
#include <vector>

namespace occlp {

// g(a_i, b_j) at a_i = a0 + i (a1 - a0) / (columns - 1) and b_j likewise
// (rows of them), as value(i, j) = values[i * rows + j].
struct plane_samples {
    double a0 = 0.0, a1 = 1.0, b0 = 0.0, b1 = 1.0;
    int columns = 0, rows = 0;
    std::vector<double> values;
    double value(int i, int j) const { return values[static_cast<std::size_t>(i) * rows + j]; }
};

using polyline = std::vector<std::pair<double, double>>;

// The polylines of g = 0; a closed one ends at its first point.
std::vector<polyline> zero_contour(const plane_samples& g);

} // namespace occlp

#endif
