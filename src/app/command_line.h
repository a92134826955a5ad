// The command line of occlp:
//   occlp [options]                the turnpike example (no option: the
//                                  250 x 250 grid solved by GLPK)
//   occlp solve FILE [options]     the control problem of a problem file; the
//                                  options override its [solve] table
//   occlp sweep FILE [options]     the problems of a file's [sweep] table,
//                                  in turn or on the ranks of mpirun
//   occlp integrate FILE           the validated integration of an ODE file
//   --help on each, --version.
#ifndef OCCLP_COMMAND_LINE_H
#define OCCLP_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "run_options.h"

namespace occlp {

enum class command_kind { example, solve, sweep, integrate };

struct parsed_command_line {
    enum class action { run, help, version, error };
    action what = action::run;
    command_kind command = command_kind::example;
    std::string file;        // of solve, sweep and integrate
    bool resume = false;     // of sweep
    bool json = false;       // of solve: the outcome as JSON on standard output
    bool pictures = true;    // of solve: output/NAME.png
    solve_settings settings; // the options given
    run_options options;     // the example's: the defaults and the options given
    std::string text;        // the help text, or the error's one line
};

// Reads the arguments after the program name. `memory_bytes` is what the
// machine has: a grid whose program would need more is refused.
parsed_command_line parse_command_line(int argc, const char* const* argv, std::uint64_t memory_bytes);

// Why a grid of n parts does not fit in the memory, if it does not.
std::optional<std::string> grid_memory_problem(int n, std::uint64_t memory_bytes);
// The memory a grid of n parts needs, from measured runs: about 164
// non-zeros per column, and per non-zero about 145 bytes with CLP (GLPK's
// problem and CLP's copy; 1.4 GiB at n = 250, 16 GiB at n = 850).
std::uint64_t estimated_memory_bytes(int n);
// The physical memory of this machine.
std::uint64_t physical_memory_bytes();

std::string version_text();

} // namespace occlp

#endif
