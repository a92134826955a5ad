// The data of the adaptive relaxation's pictures (plots/adaptive.gp,
// plots/plane.gp).
#ifndef OCCLP_ADAPTIVE_PICTURE_H
#define OCCLP_ADAPTIVE_PICTURE_H

#include <string>

#include "occlp/cells/adaptive_relaxation.h"

namespace occlp {

// One line per entry:
// `cells_file`: "x0 x1 u0 u1 mass mean_control" for every cell of mu (with two
// states "x0 x1 y0 y1 u0 u1 mass mean_control": the sides of each state);
// `marginal_file`: "x0 x1 mass density below" for the x-marginal of mu on
// the common refinement of the cells' x-intervals (a cell's mass spread over
// its x-interval in proportion to length), "below" the mass up to x1. A file
// that cannot be opened is skipped and named on standard error.
void write_adaptive_picture_data(const adaptive_result& result, const std::string& cells_file,
                                 const std::string& marginal_file);

} // namespace occlp

#endif
