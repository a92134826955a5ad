// The [sweep] table of a problem file: what occlp sweep varies, each entry
// KEY = [start, stop, count], count values evenly spaced from start to
// stop; several entries make the grid of their product. KEY is a parameter
// of [parameters], horizon, or a state's start (states.x.initial, a TOML
// dotted key).
//
//   [sweep]
//   a = [0.0, 1.0, 11]
//   states.x.initial = [-1.0, 1.0, 5]
#ifndef OCCLP_SWEEP_TABLE_H
#define OCCLP_SWEEP_TABLE_H

#include "occlp/sweep/sweep_grid.h"
#include "toml_reading.h"

namespace occlp {

// Throws file_error, with the place, for a file without the table and for
// an entry that is not such a key and range.
sweep_grid read_sweep_table(const toml_reader& file);

} // namespace occlp

#endif
