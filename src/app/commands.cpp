// Standard output carries the program's listing and GLPK's messages (CLP's
// go to standard error); progress goes to standard error.
#include "commands.h"

#include <glpk.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "occlp/bracket/control_file.h"
#include "occlp/bracket/stop_reason.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "occlp/grid/dual_bound.h"
#include "occlp/grid/grid_relaxation.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"
#include "occlp/interval/output_file.h"
#include "command_line.h"
#include "command_support.h"
#include "integration_file.h"
#include "integration_output.h"
#include "messages.h"
#include "muted_output.h"
#include "problem_file.h"
#include "json_output.h"
#include "solve_run.h"

namespace occlp {

namespace {

// What a known optimal cost is called in the grid's report.
struct reference {
    double value = 0.0;
    const char* name = nullptr;
};

// The rows of a grid program whose columns are built, with progress lines.
void append_rows(vinter& problem, const run_options& options, std::ostream& progress)
{
    progress << "occlp: building the constraint rows\n";
    append_grid_rows(problem);
    progress << "occlp: " << problem.cardinal_variable() << " columns, " << problem.cardinal_contraints() << " rows, "
             << glp_get_num_nz(problem.lp.get()) << " non-zeros" << (options.export_lp ? "; writing test.lp\n" : "\n");
}

// The export, the simplex, the scene and the proved bound of a grid program.
dual_bound solve_grid(vinter& problem, const run_options& options, const std::string& scene, const reference& known)
{
    if (options.export_lp) problem.write();
    const bool clp = options.solver == solver_kind::clp;
    std::cerr << "occlp: solving with " << (clp ? "CLP's" : "the") << " primal simplex\n";
    const auto start = std::chrono::steady_clock::now();
    const double value = clp ? problem.solve_with_clp(scene) : problem.solve(scene);
    std::cerr << "occlp: solved in " << seconds_since(start) << " s\n";
    std::cerr << "occlp: objective value " << value << "; results in " << (options.export_lp ? "test.lp and " : "")
              << "output/" << scene << "\n";

    // The simplex works in floating point: prove what its duals certify.
    dual_bound bound = certify_lower_bound(problem.lp.get());
    bound.lp_value = value;
    write_bound_report(std::cerr, bound, known.value, known.name);
    std::ofstream report;
    if (open_output(report, "output/bound.txt")) write_bound_report(report, bound, known.value, known.name);
    return bound;
}

// The picture data of a solved grid program.
void write_grid_picture_data(vinter& problem)
{
    problem.solution_to_gnuplot("output/mu.txt");
    problem.terminal_to_gnuplot("output/nu.txt");
}

// GLPK's terminal output, which goes to standard output, to standard error
// while one lives: --json keeps standard output for the JSON alone.
int glpk_line_to_error(void*, const char* text)
{
    std::cerr << text;
    return 1; // GLPK writes nothing itself
}
class glpk_output_to_error {
public:
    glpk_output_to_error() { glp_term_hook(glpk_line_to_error, nullptr); }
    ~glpk_output_to_error() { glp_term_hook(nullptr, nullptr); }
    glpk_output_to_error(const glpk_output_to_error&) = delete;
    glpk_output_to_error& operator=(const glpk_output_to_error&) = delete;
};

// The grid method's run as --json tells it: its proved bound, no upper side.
solve_outcome grid_outcome(const control_problem& P, const run_options& options, const dual_bound& bound,
                           double seconds)
{
    solve_outcome outcome;
    outcome.method = method_kind::grid;
    if (std::isfinite(bound.value)) outcome.lower = bound.value;
    outcome.stopped_because = "the grid's linear program was solved";
    outcome.seconds = seconds;
    std::vector<std::string> files{"output/" + P.name + ".pov", "output/bound.txt", "output/mu.txt", "output/nu.txt"};
    if (options.export_lp) files.insert(files.begin(), "test.lp");
    for (const std::string& file : files)
        if (std::error_code error; std::filesystem::exists(file, error)) outcome.files.push_back(file);
    return outcome;
}

void report_peak_memory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "occlp: peak memory " << usage.ru_maxrss / 1024 << " MiB\n";
}

int run_relaxation_method(const control_problem& P, const run_options& options, const solve_files& files = {true, false})
{
    return solve_with_relaxation(P, options, std::cerr, files).exit_status;
}

} // namespace

int run_example(const run_options& options)
{
    if (options.method != method_kind::grid) {
        try {
            return run_relaxation_method(turnpike_control_problem(), options);
        } catch (const std::invalid_argument& error) { // a column limit below the first program
            std::cerr << "occlp: " << error.what() << '\n';
            return 2;
        }
    }
    std::cerr << "occlp: building the grids and the columns\n";
    const auto problem = make_turnpike(options.grid);
    append_rows(*problem, options, std::cerr);
    solve_grid(*problem, options, "turnpike.pov", {turnpike_optimal_cost(), "the example's optimal cost 9 - 8 ln 2"});
    write_grid_picture_data(*problem);
    // Standard output is the run's listing: what the trajectory's inspection
    // prints there goes nowhere.
    {
        const muted_output quiet;
        problem->test_vrai_solution();
    }
    report_peak_memory();
    return 0;
}

int run_solve(const std::string& file, const solve_settings& command_line, std::uint64_t memory_bytes,
              const solve_output& output)
{
    const problem_file read = read_problem_file(file);
    const control_problem& P = read.problem;
    const run_options options = resolved(read.solve, command_line, tightest_method(P));
    if (!options.initial_control.empty() && options.method == method_kind::grid)
        throw file_error("--initial-control: the grid method seeks no upper bound to start");
    // Read before anything runs: a bad control file is bad input.
    std::optional<found_control> initial;
    if (!options.initial_control.empty()) {
        try {
            initial = read_control_file(P.on_doubles_inside(), options.initial_control);
        } catch (const std::invalid_argument& error) {
            throw file_error(options.initial_control + ": " + error.what());
        }
    }
    if (options.method != method_kind::grid) {
        solve_outcome outcome;
        try {
            outcome = solve_with_relaxation(P, options, std::cerr, {true, output.pictures}, initial);
        } catch (const std::invalid_argument& error) {
            throw file_error(file + ": " + error.what());
        }
        if (output.json) std::cout << outcome_json(P, outcome) << std::endl;
        return outcome.exit_status;
    }
    if (const auto problem = grid_memory_problem(options.grid, memory_bytes)) throw file_error(file + ": " + *problem);
    const auto start = std::chrono::steady_clock::now();
    // With --json, standard output is the JSON's alone: the listing and
    // GLPK's messages go to standard error.
    std::optional<muted_output> listing_to_error;
    std::optional<glpk_output_to_error> glpk_to_error;
    if (output.json) {
        listing_to_error.emplace(std::cerr);
        glpk_to_error.emplace();
    }
    // The program is built before anything is written: what the grid method
    // cannot take is bad input.
    // Its listing and progress wait for the program to be complete.
    std::unique_ptr<vinter> problem;
    std::ostringstream listing, progress;
    try {
        const muted_output held(listing);
        progress << "occlp: " << P.name << ": building the grids and the columns\n";
        problem = make_grid_relaxation(P, options.grid);
        append_rows(*problem, options, progress);
    } catch (const std::invalid_argument& error) {
        throw file_error(file + ": " + error.what());
    }
    std::cout << listing.str();
    std::cerr << progress.str();
    if (!make_output_folder()) return 1;
    reference known;
    if (P.known_optimal_cost) known = {*P.known_optimal_cost, "the known optimal cost"};
    const dual_bound bound = solve_grid(*problem, options, P.name + ".pov", known);
    write_grid_picture_data(*problem);
    report_peak_memory();
    if (output.json) {
        glpk_to_error.reset();
        listing_to_error.reset();
        std::cout << outcome_json(P, grid_outcome(P, options, bound, seconds_since(start))) << std::endl;
    }
    return 0;
}

int run_integrate(const std::string& file)
{
    integration_problem problem = read_integration_file(file);
    const std::string csv_file = "output/" + problem.name + ".csv", script_file = "output/" + problem.name + ".gp",
                      png_file = "output/" + problem.name + ".png";
    const char* method = problem.method == integration_method::monotone ? "monotone integration"
                         : problem.order == 1                           ? "first-order validated steps"
                                                                        : "Taylor steps of order ";
    std::cerr << "occlp: integrating " << problem.name << " to t = " << problem.time << " by " << method
              << (problem.method == integration_method::taylor && problem.order > 1 ? std::to_string(problem.order)
                                                                                    : std::string())
              << (problem.steps ? ", boxes at " + std::to_string(*problem.steps) + " steps" : std::string()) << '\n';
    const auto start = std::chrono::steady_clock::now();
    std::vector<timed_box> boxes;
    try {
        boxes = integrate(problem);
    } catch (const std::invalid_argument& error) {
        throw file_error(file + ": " + error.what());
    } catch (const std::runtime_error& error) {
        std::cerr << "occlp: " << one_line(file + ": the integration failed: " + error.what()) << '\n';
        return 1;
    }
    std::cerr << "occlp: integrated in " << seconds_since(start) << " s; writing " << csv_file << '\n';
    if (!make_output_folder()) return 1;
    std::ofstream csv;
    if (!open_output(csv, csv_file)) return 1;
    write_enclosure_csv(csv, problem.states, boxes);
    csv.close();
    std::ofstream script;
    if (!open_output(script, script_file)) return 1;
    script << enclosure_plot_script(problem.name, problem.states, csv_file, png_file);
    script.close();
    if (run_gnuplot(script_file)) std::cerr << "occlp: drew " << png_file << '\n';
    const interval& last = boxes.back().box.at_or_zero(problem.states.front());
    std::cerr << "occlp: at t = " << boxes.back().t << ", " << problem.states.front() << " in " << last << '\n';
    return 0;
}

} // namespace occlp
