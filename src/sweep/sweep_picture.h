// The picture of a sweep's table, as a gnuplot script: for one key the two
// bounds against its values with the band between them, and the bracket's
// relative width below; for two keys heat maps of the lower bound and of
// the width over the plane of their values. A sweep of more keys has none.
#ifndef OCCLP_SWEEP_PICTURE_H
#define OCCLP_SWEEP_PICTURE_H

#include <optional>
#include <string>

#include "occlp/sweep/sweep_grid.h"

namespace occlp {

std::optional<std::string> sweep_plot_script(const std::string& name, const sweep_grid& grid,
                                             const std::string& csv_file, const std::string& png_file);

} // namespace occlp

#endif
