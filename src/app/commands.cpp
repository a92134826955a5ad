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

#include "occlp/bracket/adaptive_report.h"
#include "occlp/bracket/stop_reason.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_picture.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_report.h"
#include "occlp/grid/dual_bound.h"
#include "occlp/grid/grid_relaxation.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"
#include "occlp/interval/output_file.h"
#include "occlp/problem/infeasible_problem.h"
#include "command_line.h"
#include "command_support.h"
#include "integration_file.h"
#include "integration_output.h"
#include "messages.h"
#include "muted_output.h"
#include "problem_file.h"

namespace occlp {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

method_kind tightest_method(const control_problem& P)
{
    // The moment method in slabs of time proved at least as tight as one
    // polynomial at equal time on every example with polynomial data, far
    // tighter where the value function kinks (Bryson-Denham, Rayleigh,
    // minimum time, least fuel); where data need proxies, only orders
    // shrink their error, and Zermelo's proved less in slabs.
    if (!moment_method_refusal(P).empty()) return method_kind::adaptive;
    return moment_data_need_proxies(P) ? method_kind::moments : method_kind::pieces;
}

bool make_output_folder()
{
    std::error_code error;
    std::filesystem::create_directories("output", error);
    if (!error) return true;
    std::cerr << "occlp: cannot make the folder output/: " << error.message() << '\n';
    return false;
}

deadline run_deadline(std::chrono::steady_clock::time_point start, const run_options& options)
{
    if (!std::isfinite(options.max_seconds)) return deadline::max();
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(options.max_seconds));
}

double lower_side_seconds(const run_options& options) { return options.lower_share * options.max_seconds; }

adaptive_options adaptive_settings(const run_options& options)
{
    adaptive_options settings;
    settings.tolerance = options.tolerance;
    settings.max_columns = options.max_columns;
    settings.max_seconds = lower_side_seconds(options);
    return settings;
}

moment_options moment_settings(const run_options& options)
{
    moment_options settings;
    settings.tolerance = options.tolerance;
    settings.max_seconds = lower_side_seconds(options);
    settings.first_order = options.min_order;
    settings.last_order = options.max_order;
    // The pieces method refines its own slabs unless --pieces fixes them.
    settings.pieces = options.method == method_kind::pieces && options.pieces == 1 ? 0 : options.pieces;
    settings.solver_threads = options.solver_threads;
    settings.progress_on_terminal = isatty(STDERR_FILENO);
    return settings;
}

lower_side_stop stop_of(const moment_result& result)
{
    return {result.stopped_because, result.stopped_by_estimate, result.estimated_gap, result.proved_bound,
            result.tolerance};
}

control_guide guide_from(const control_problem& P, const adaptive_result& result)
{
    return P.dimension() == 1 ? guide_from_measure(result) : control_guide();
}

control_guide guide_from(const control_problem& P, const moment_result& result)
{
    return feedback_of(P, [&result](double t, const std::vector<double>& x) { return value_at(result, t, x); });
}

namespace {

// The exit status of a problem found to have no admissible trajectory.
constexpr int infeasible_status = 3;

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
void solve_grid(vinter& problem, const run_options& options, const std::string& scene, const reference& known)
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
}

// The picture data of a solved grid program.
void write_grid_picture_data(vinter& problem)
{
    problem.solution_to_gnuplot("output/mu.txt");
    problem.terminal_to_gnuplot("output/nu.txt");
}

void report_peak_memory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "occlp: peak memory " << usage.ru_maxrss / 1024 << " MiB\n";
}

// The upper bound, with its progress on standard error.
upper_bound_result upper_bound_of(const control_problem& P, const control_guide& guide, deadline until)
{
    std::cerr << "occlp: seeking a control and proving its cost\n";
    const auto start = std::chrono::steady_clock::now();
    const upper_bound_result upper = certified_upper_bound(P, guide, until);
    std::cerr << "occlp: " << (upper.proved ? "proved" : "not proved") << " in " << seconds_since(start) << " s\n";
    return upper;
}

// "output/NAME_control.csv".
std::string control_file(const control_problem& P)
{
    return "output/" + (P.name.empty() ? std::string("problem") : P.name) + "_control.csv";
}

// The adaptive relaxation of a problem: progress on standard error, the
// report in "output/bound.txt" and on standard error, and the data of its
// picture. Data that it cannot take throw std::invalid_argument before any
// file is written.
int run_adaptive(const control_problem& P, const run_options& options)
{
    const auto start = std::chrono::steady_clock::now();
    adaptive_result result;
    try {
        result = solve_adaptive(P, adaptive_settings(options), &std::cerr);
    } catch (const infeasible_problem& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return infeasible_status;
    } catch (const std::runtime_error& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return 1;
    }
    // What was proved is written first; the report is written again, whole,
    // once the upper bound can confirm or not what the method estimated.
    write_adaptive_report(std::cerr, P, result);
    if (!make_output_folder()) return 1;
    {
        std::ofstream report;
        if (open_output(report, "output/bound.txt")) write_adaptive_report(report, P, result);
    }
    write_adaptive_picture_data(result, "output/adaptive_cells.txt", "output/adaptive_marginal.txt");

    // The other side: the proved cost of a control found from the solution,
    // within what is left of the run's time.
    const upper_bound_result upper = upper_bound_of(P, guide_from(P, result), run_deadline(start, options));
    write_upper_bound_report(std::cerr, P, result.proved_bound, upper);
    std::cerr << "stopped because " << stop_reason(stop_of(result), &upper) << '\n';
    std::ofstream report;
    if (open_output(report, "output/bound.txt")) write_adaptive_report(report, P, result, &upper);
    write_control_data(P, upper, control_file(P));
    return 0;
}

// The moment method on a problem: progress per order on standard error, the
// report in "output/bound.txt" and on standard error, and the data of its
// picture. Data that it cannot take throw std::invalid_argument before any
// file is written; a run that proves nothing fails.
int run_moments(const control_problem& P, const run_options& options)
{
    const auto start = std::chrono::steady_clock::now();
    moment_result result;
    try {
        result = solve_moments(P, moment_settings(options), &std::cerr);
    } catch (const std::runtime_error& error) {
        std::cerr << "occlp: " << error.what() << '\n';
        return 1;
    }
    // No W, no feedback to follow: nothing to compare with.
    upper_bound_result none;
    none.why_not = "no order was proved";
    const upper_bound_result* const known = result.best_order == 0 ? &none : nullptr;
    write_moment_report(std::cerr, P, result, stop_reason(stop_of(result), known));
    if (!make_output_folder()) return 1;
    {
        std::ofstream report;
        if (open_output(report, "output/bound.txt"))
            write_moment_report(report, P, result, stop_reason(stop_of(result), known));
    }
    write_value_function_data(P, result, "output/moments_value.txt");
    if (result.feasible != feasibility::not_refuted) return infeasible_status;
    if (result.best_order == 0) return 1;

    // The other side: the proved cost of a control found from the feedback
    // of the proved lower bound's W; then the report again, whole.
    const upper_bound_result upper = upper_bound_of(P, guide_from(P, result), run_deadline(start, options));
    write_upper_bound_report(std::cerr, P, result.proved_bound, upper);
    const std::string stopped_because = stop_reason(stop_of(result), &upper);
    std::cerr << "stopped because " << stopped_because << '\n';
    std::ofstream report;
    if (open_output(report, "output/bound.txt")) {
        write_moment_report(report, P, result, stopped_because);
        write_upper_bound_report(report, P, result.proved_bound, upper);
    }
    write_control_data(P, upper, control_file(P));
    return 0;
}

int run_relaxation_method(const control_problem& P, const run_options& options)
{
    return options.method == method_kind::adaptive ? run_adaptive(P, options) : run_moments(P, options);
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

int run_solve(const std::string& file, const solve_settings& command_line, std::uint64_t memory_bytes)
{
    const problem_file read = read_problem_file(file);
    const control_problem& P = read.problem;
    const run_options options = resolved(read.solve, command_line, tightest_method(P));
    if (options.method != method_kind::grid) {
        try {
            return run_relaxation_method(P, options);
        } catch (const std::invalid_argument& error) {
            throw file_error(file + ": " + error.what());
        }
    }
    if (const auto problem = grid_memory_problem(options.grid, memory_bytes)) throw file_error(file + ": " + *problem);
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
    solve_grid(*problem, options, P.name + ".pov", known);
    write_grid_picture_data(*problem);
    report_peak_memory();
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
