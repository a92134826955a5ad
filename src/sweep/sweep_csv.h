// The rows of a sweep's table, "output/NAME_sweep.csv": a column per key as
// the file writes it, then lower, upper (proved, rounded outward, or
// "none"), width (relative to |upper|, absolute where upper is 0; rounded
// up; or "none"), status (why each side stopped, or the failure) and
// seconds. Bounds have 17 digits and keys the
// shortest decimal of their double, so that every value reads back exactly.
#ifndef OCCLP_SWEEP_CSV_H
#define OCCLP_SWEEP_CSV_H

#include <cstddef>
#include <istream>
#include <map>
#include <optional>
#include <string>

#include "occlp/sweep/sweep_grid.h"

namespace occlp {

// What one point of a sweep proved.
struct point_bracket {
    std::optional<double> lower, upper;
    std::string status;
};

// The header line, with its newline.
std::string sweep_csv_header(const sweep_grid& grid);
// The row of a point, with its newline. The status is kept on one field:
// commas become semicolons, quotes and control characters go.
std::string sweep_csv_row(const sweep_grid& grid, std::size_t point, const point_bracket& bracket, double seconds);

// The whole rows of a table that was written for this grid, by point, each
// with its newline; a last line cut short by a stop is left out. Throws
// std::invalid_argument when the header is not this grid's or a row is of
// no point of it: the table is another sweep's.
std::map<std::size_t, std::string> read_sweep_rows(std::istream& in, const sweep_grid& grid);

} // namespace occlp

#endif
