// The command line of occlp. Without arguments the program is the example of
// a 250 x 250 grid solved by GLPK; the options choose another grid, the CLP
// solver, whether "test.lp" is written, and the adaptive method with its
// tolerance and column limit.
#ifndef OCCLP_OPTIONS_H
#define OCCLP_OPTIONS_H

#include <cstdint>
#include <string>

enum class solver_kind { glpk, clp };
enum class method_kind { grid, adaptive };

struct run_options {
    method_kind method = method_kind::grid;
    int grid = 250; // parts of the mu grid in x and in u, and of the nu grid
    solver_kind solver = solver_kind::glpk;
    bool export_lp = true;
    // The adaptive method: stop when the estimated remaining gap is below
    // the tolerance, or before the program passes the column limit.
    double tolerance = 1e-6;
    int max_columns = 200000;
};

struct parsed_command_line {
    enum class action { run, help, version, error };
    action what = action::run;
    run_options options;
    std::string error; // one line, for action::error
};

// Reads the arguments after the program name. `memory_bytes` is what the
// machine has: a grid whose program would need more is refused.
parsed_command_line parse_command_line(int argc, const char* const* argv, std::uint64_t memory_bytes);

// The memory a grid of n parts needs, from measured runs: about 164
// non-zeros per column, and per non-zero about 145 bytes with CLP (GLPK's
// problem and CLP's copy; 1.4 GiB at n = 250, 16 GiB at n = 850).
std::uint64_t estimated_memory_bytes(int n);
// The physical memory of this machine.
std::uint64_t physical_memory_bytes();

std::string usage_text();
std::string version_text();

#endif
