// Problem files: an optimal control problem of states and controls in
// TOML, and the settings of its optional [solve] table. A table per state
// under [states], in the order of the file, and its dynamics under
// [dynamics]; a table per control under [controls]. The data may read the
// time t. The grid method takes one state, the adaptive one any number;
// both take one control, a fixed horizon and data that do not read t, and
// the moment method all of it.
//
//   name = "turnpike"                 # names the output files
//   horizon = 2.0                     # or [earliest, latest]: a free end time
//   running_cost = "x + u"
//   terminal_cost = "0"               # optional, default 0
//   known_optimal_cost = 3.45482...   # optional, reported beside the bound
//   [dynamics]
//   x = "1+x*(1-u)"
//   [states.x]
//   bounds = [0.0, 7.0]               # a number may be a formula of the
//   initial = 0.0                     # parameters: "l", "2*l"; or [lo, hi]
//   terminal = [lo, hi]               # optional (a number fixes the end)
//   [controls.u]
//   bounds = [0.0, 3.0]
//   [parameters]                      # optional: constants the formulas read
//   a = 0.5
//   [solve]                           # optional: method, grid, solver,
//   method = "grid"                   # tolerance, max_columns, max_seconds
//   [sweep]                           # optional: what occlp sweep varies
//
// Every number of the problem is the decimal the file writes: bounds,
// starts, ends and horizons are held by the doubles around them (and a
// proved control keeps within the doubles inside them), a parameter enters
// the formulas as its text, enclosed as their own constants are. A value
// that overrides one is the shortest decimal of its double.
#ifndef OCCLP_PROBLEM_FILE_H
#define OCCLP_PROBLEM_FILE_H

#include <map>
#include <string>

#include "occlp/problem/control_problem.h"
#include "run_options.h"
#include "toml_reading.h"

namespace occlp {

struct problem_file {
    control_problem problem; // checked
    solve_settings solve;
};

// Values that take the place of the file's, each a number, by the key that
// names it in a file: a parameter ("a"), "horizon" (the final time, or the
// latest one of a free final time), or a state's start ("states.x.initial").
using value_overrides = std::map<std::string, double>;

// Whether the key names such a value of the file whose root table this is.
bool can_override(const toml::table& root, const std::string& key);

// Throws file_error, naming the file and where it can the line and column,
// for anything that is not such a problem, and for an override of a key
// that the file does not have.
problem_file read_problem_file(const toml_reader& file, const value_overrides& overrides = {});
problem_file read_problem_file(const std::string& path);

} // namespace occlp

#endif
