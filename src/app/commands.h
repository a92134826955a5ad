// The commands of occlp. Each returns the exit status: 0 done, 1 a failure
// of the computation (a solver's, an integrator's), 2 bad input (with one
// line on standard error and no file written).
#ifndef OCCLP_COMMANDS_H
#define OCCLP_COMMANDS_H

#include <cstdint>
#include <string>

#include "run_options.h"

namespace occlp {

// The turnpike example with the options.
int run_example(const run_options& options);
// What `occlp solve` prints besides its files: with `json`, one JSON object
// on standard output (solve_run.h's outcome_json); with `pictures`, the
// picture output/NAME.png of the adaptive and moment methods' solve.
struct solve_output {
    bool json = false;
    bool pictures = true;
};

// The control problem of a problem file, its [solve] table overridden by the
// command line's settings.
int run_solve(const std::string& file, const solve_settings& command_line, std::uint64_t memory_bytes,
              const solve_output& output = {});
// The problems of a problem file's [sweep] table, in turn, or shared among
// the ranks when an MPI launcher started the program; `resume` keeps the
// rows of the table already written.
int run_sweep(const std::string& file, const solve_settings& command_line, bool resume);
// The ODE of an integration file.
int run_integrate(const std::string& file);

} // namespace occlp

#endif
