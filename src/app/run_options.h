// What a run of the relaxation is asked for: by the command line, by the
// [solve] table of a problem file, or both (the command line wins).
#ifndef OCCLP_RUN_OPTIONS_H
#define OCCLP_RUN_OPTIONS_H

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace occlp {

enum class solver_kind { glpk, clp };
enum class method_kind { grid, adaptive, moments, pieces };

// The method of a name ("grid", "adaptive", "moments", "pieces"), and the names.
std::optional<method_kind> method_named(const std::string& name);
inline const std::vector<std::string>& method_names()
{
    static const std::vector<std::string> names{"grid", "adaptive", "moments", "pieces"};
    return names;
}

struct run_options {
    method_kind method = method_kind::grid;
    int grid = 250; // parts of the mu grid in x and in u, and of the nu grid
    solver_kind solver = solver_kind::glpk;
    bool export_lp = true;
    // The adaptive and moment methods: stop when the estimated remaining
    // gap is below the tolerance; the adaptive one before the program
    // passes the column limit.
    double tolerance = 1e-6;
    int max_columns = 200000;
    // The adaptive or moment method's whole run, each stage included: a stage cut
    // short says so and keeps what it had. The lower bound takes at most
    // `lower_share` of it; the upper bound the rest, and what the lower
    // side leaves.
    double max_seconds = HUGE_VAL;
    double lower_share = 0.6;
    // The moment method's orders: from min_order (0: the least the data
    // allow) to max_order (0: as far as time and size allow).
    int min_order = 0, max_order = 0;
    // The moment method's pieces of time: K equal slabs, each its own W
    // (the pieces method refines them itself).
    int pieces = 1;
    // The moment method's cells of the state box: K equal cells of the
    // state named (empty: the first), each its own W.
    int state_cells = 1;
    std::string cell_state;
    // The moment method's SDP solver: its BLAS threads, 0 for the free cores.
    int solver_threads = 0;
    // Whether a long SDP solve may show its line that updates, where
    // standard error is a terminal (not where progress goes elsewhere).
    bool terminal_progress = true;
    // A control file that a run wrote, where the upper bound's search
    // starts first; empty for none.
    std::string initial_control;
};

// The settings that a source gives, each optional.
struct solve_settings {
    std::optional<method_kind> method;
    std::optional<int> grid;
    std::optional<solver_kind> solver;
    std::optional<bool> export_lp;
    std::optional<double> tolerance;
    std::optional<int> max_columns;
    std::optional<double> max_seconds;
    std::optional<double> lower_share;
    std::optional<int> min_order, max_order;
    std::optional<int> pieces;
    std::optional<int> state_cells;
    std::optional<std::string> cell_state;
    std::optional<int> solver_threads;
    std::optional<std::string> initial_control;
};

// The defaults, overridden by the file's settings, overridden by the command
// line's. The method is the one named (on the command line, or else in the
// file); where neither names one, the grid method when the settings given
// are the grid method's alone (a grid, a solver, no export), and `unnamed`
// otherwise.
run_options resolved(const solve_settings& file, const solve_settings& command_line,
                     method_kind unnamed = method_kind::grid);

// The ranges that every source is held to.
constexpr int smallest_grid = 2, largest_grid = 1000000;
constexpr int lowest_order = 1, highest_order = 30;
constexpr int fewest_columns = 100, most_columns = 100000000;
constexpr int most_solver_threads = 1024;
constexpr int most_pieces = 64;
constexpr int most_state_cells = 64;

} // namespace occlp

#endif
