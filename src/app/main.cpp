// The turnpike example: minimise the integral of x + u over t in [0, 2] under
// x' = 1 + x (1 - u), u in [0, 3], x in [0, 7], x(0) = 0, relaxed into a linear
// program over occupation measures on a 250 x 250 grid, exported to
// "test.lp", solved, and drawn into "output/turnpike.pov"; a lower bound of
// the program's exact optimum, proved from the simplex's duals, goes to
// "output/bound.txt"; the data of the pictures follow ("output/mu.txt",
// "output/nu.txt", "output/vrai.pov"). Options choose another grid, the CLP
// solver and whether "test.lp" is written, or the adaptive relaxation
// (occlp --help).
//
// Standard output carries the program's listing and the solver's messages
// (GLPK's; CLP's go to standard error); progress goes to standard error.
#include <glpk.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "adaptive_relaxation.h"
#include "adaptive_report.h"
#include "dual_bound.h"
#include "options.h"
#include "output_file.h"
#include "turnpike.h"
#include "vinter.h"

namespace {

// The data of the pictures that `make run` draws, after all the run writes:
// the mu and nu masses and the known optimal trajectory on the grid.
// Standard output is the run's listing: what the trajectory's inspection
// prints there goes nowhere.
void write_picture_data(vinter& problem)
{
    problem.solution_to_gnuplot("output/mu.txt");
    problem.terminal_to_gnuplot("output/nu.txt");
    std::streambuf* const listing = std::cout.rdbuf(nullptr);
    problem.test_vrai_solution();
    std::cout.rdbuf(listing);
}

int run(const run_options& options)
{
    std::cerr << "occlp: building the grids and the columns\n";
    const auto problem = make_turnpike(options.grid);

    std::cerr << "occlp: building the constraint rows\n";
    append_grid_rows(*problem);
    std::cerr << "occlp: " << problem->cardinal_variable() << " columns, " << problem->cardinal_contraints()
              << " rows, " << glp_get_num_nz(problem->lp.get()) << " non-zeros"
              << (options.export_lp ? "; writing test.lp\n" : "\n");

    if (options.export_lp) problem->write();
    const bool clp = options.solver == solver_kind::clp;
    std::cerr << "occlp: solving with " << (clp ? "CLP's" : "the") << " primal simplex\n";
    const auto start = std::chrono::steady_clock::now();
    const double value = clp ? problem->solve_with_clp("turnpike.pov") : problem->solve("turnpike.pov");
    const std::chrono::duration<double> solving = std::chrono::steady_clock::now() - start;
    std::cerr << "occlp: solved in " << solving.count() << " s\n";
    std::cerr << "occlp: objective value " << value << "; results in " << (options.export_lp ? "test.lp and " : "")
              << "output/turnpike.pov\n";

    // The simplex works in floating point: prove what its duals certify.
    dual_bound bound = certify_lower_bound(problem->lp.get());
    bound.lp_value = value;
    const char* known_name = "the example's optimal cost 9 - 8 ln 2";
    write_bound_report(std::cerr, bound, turnpike_optimal_cost(), known_name);
    std::ofstream report;
    if (open_output(report, "output/bound.txt")) write_bound_report(report, bound, turnpike_optimal_cost(), known_name);
    write_picture_data(*problem);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "occlp: peak memory " << usage.ru_maxrss / 1024 << " MiB\n";
    return 0;
}

// The adaptive relaxation of the example: progress on standard error, the
// report in "output/bound.txt" and on standard error, and the data of its
// picture.
int run_adaptive(const run_options& options)
{
    const control_problem example = turnpike_control_problem();
    adaptive_options settings;
    settings.tolerance = options.tolerance;
    settings.max_columns = options.max_columns;
    std::cerr << "occlp: the adaptive relaxation of the example, to an estimated gap of " << options.tolerance << " or "
              << options.max_columns << " columns\n";
    adaptive_result result;
    try {
        result = solve_adaptive(example, settings, &std::cerr);
    } catch (const std::invalid_argument& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return 2;
    } catch (const std::runtime_error& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return 1;
    }
    write_adaptive_report(std::cerr, example, result);
    std::ofstream report;
    if (open_output(report, "output/bound.txt")) write_adaptive_report(report, example, result);
    write_adaptive_picture_data(result, "output/adaptive_cells.txt", "output/adaptive_marginal.txt");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const parsed_command_line command = parse_command_line(argc, argv, physical_memory_bytes());
    switch (command.what) {
    case parsed_command_line::action::help: std::cout << usage_text(); return 0;
    case parsed_command_line::action::version: std::cout << version_text(); return 0;
    case parsed_command_line::action::error: std::cerr << command.error << '\n'; return 2;
    case parsed_command_line::action::run: break;
    }
    return command.options.method == method_kind::adaptive ? run_adaptive(command.options) : run(command.options);
}
