// occlp sweep: every point of a file's [sweep] table solved with the file's
// method, both sides of the bracket, into "output/NAME_sweep.csv" and its
// picture. Only rank 0 of an MPI run speaks and writes; standard output
// stays empty.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/output_file.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/sweep/sweep_picture.h"
#include "occlp/sweep/sweep_ranks.h"
#include "occlp/sweep/sweep_table_file.h"
#include "command_support.h"
#include "commands.h"
#include "integration_output.h"
#include "messages.h"
#include "problem_file.h"
#include "sweep_table.h"

namespace occlp {

namespace {

value_overrides overrides_at(const sweep_grid& grid, std::size_t point)
{
    value_overrides values;
    const std::vector<double> at = grid.values(point);
    for (std::size_t k = 0; k < at.size(); ++k) values[grid.axes()[k].key] = at[k];
    return values;
}

std::string point_text(const sweep_grid& grid, std::size_t point)
{
    std::string text;
    const std::vector<double> at = grid.values(point);
    for (std::size_t k = 0; k < at.size(); ++k)
        text += (k ? ", " : "") + grid.axes()[k].key + " = " + shortest_decimal(at[k]);
    return text;
}

// The lower side by the method, then the upper side within what is left of
// the point's time.
point_bracket bracket_of(const control_problem& P, const run_options& options)
{
    const auto start = std::chrono::steady_clock::now();
    point_bracket bracket;
    lower_side_stop lower;
    upper_bound_result upper;
    if (options.method == method_kind::adaptive) {
        const adaptive_result result = solve_adaptive(P, adaptive_settings(options), nullptr);
        if (std::isfinite(result.proved_bound)) bracket.lower = result.proved_bound;
        lower = stop_of(result);
        upper = certified_upper_bound(P, guide_from(P, result), run_deadline(start, options));
    } else {
        moment_options settings = moment_settings(options);
        settings.sweep_ranks = std::max(1, launcher_size());
        std::optional<upper_bound_result> upper_first;
        const auto seek = [&](const moment_result& so_far) {
            return certified_upper_bound(P, guide_from(P, so_far), run_deadline(start, options));
        };
        settings.more_time = upper_bound_in_between(options, start, seek, upper_first, nullptr);
        settings.path_events = events_of_path(options, P, seek, upper_first);
        const moment_result result = solve_moments(P, settings, nullptr);
        lower = stop_of(result);
        if (result.best_order == 0) {
            // No W, so no feedback to follow.
            upper.why_not = "no order was proved";
        } else {
            bracket.lower = result.proved_bound;
            upper = upper_first ? *upper_first
                                : certified_upper_bound(P, guide_from(P, result), run_deadline(start, options));
        }
    }
    if (upper.proved) bracket.upper = upper.value;
    bracket.status =
        "lower: " + stop_reason(lower, &upper) + "; upper: " + (upper.proved ? "proved" : upper.why_not);
    return bracket;
}

// Data that the moment method takes: polynomials, or functions of one
// variable that proxies make polynomials at some order. The parameters of a
// sweep change numbers only, so the file's own problem tells.
void check_moment_data(const control_problem& P)
{
    for (int order = 1;; ++order) {
        try {
            scaled_problem_at_order(P, order);
            return;
        } catch (const order_too_low&) {
            if (order >= 30) throw;
        }
    }
}

// What a sweep solves, read and checked before anything is written.
struct sweep_plan {
    std::string file;
    toml_reader reader;
    sweep_grid grid;
    run_options options;
    std::string name;
};

sweep_plan read_plan(const std::string& file, const solve_settings& command_line)
{
    toml_reader reader = toml_reader::from_file(file);
    sweep_grid grid = read_sweep_table(reader);
    const problem_file base = read_problem_file(reader);
    const run_options options = resolved(base.solve, command_line, tightest_method(base.problem));
    if (options.method == method_kind::grid)
        throw file_error(file + ": sweep proves both sides of the bracket, with the adaptive or the moment method: "
                                "the grid method of its [solve] table does not apply");
    try {
        if (options.method == method_kind::moments || options.method == method_kind::pieces) check_moment_data(base.problem);
    } catch (const std::invalid_argument& error) {
        throw file_error(file + ": " + error.what());
    }
    for (std::size_t point = 0; point < grid.size(); ++point) {
        try {
            const control_problem P = read_problem_file(reader, overrides_at(grid, point)).problem;
            if (options.method == method_kind::adaptive) P.require_basic_form("adaptive method");
        } catch (const file_error& error) {
            throw file_error(std::string(error.what()) + " (at the sweep's point " + point_text(grid, point) + ")");
        } catch (const std::invalid_argument& error) {
            throw file_error(file + ": " + error.what());
        }
    }
    return {file, std::move(reader), std::move(grid), options, base.problem.name};
}

// What the rows are solved from: the file's problem and settings, read (so
// that comments and spacing do not count), without its [sweep], and the
// options of the run.
std::string source_of(const sweep_plan& plan)
{
    toml::table problem = plan.reader.root();
    problem.erase("sweep");
    std::ostringstream text;
    text << problem << '\n';
    char options[160];
    std::snprintf(options, sizeof options, "method %d tolerance %a max_columns %d max_seconds %a\n",
                  static_cast<int>(plan.options.method), plan.options.tolerance, plan.options.max_columns,
                  plan.options.max_seconds);
    // Settings added since: named only where they are not the defaults,
    // so that tables of earlier runs still resume.
    std::string more;
    const run_options defaults;
    if (plan.options.lower_share != defaults.lower_share || plan.options.min_order || plan.options.max_order) {
        char later[120];
        std::snprintf(later, sizeof later, "lower_share %a orders %d to %d\n", plan.options.lower_share,
                      plan.options.min_order, plan.options.max_order);
        more = later;
    }
    return text.str() + options + more;
}

point_solver solver_of(const sweep_plan& plan)
{
    return [&plan](std::size_t point) {
        try {
            const control_problem P = read_problem_file(plan.reader, overrides_at(plan.grid, point)).problem;
            return bracket_of(P, plan.options);
        } catch (const std::exception& error) {
            point_bracket failed;
            failed.status = std::string("failed: ") + error.what();
            return failed;
        } catch (...) { // a solver's own exception type
            point_bracket failed;
            failed.status = "failed: the solver stopped with an error";
            return failed;
        }
    };
}

// The table on disk and its progress, on the rank that writes.
struct sweep_writer {
    sweep_table_file table;
    sweep_progress progress;

    sweep_writer(const std::string& path, const sweep_plan& plan, bool resume)
        : table(path, plan.grid, resume, source_of(plan)), progress(std::cerr, plan.grid.size(), table.kept())
    {
    }
    row_sink sink()
    {
        return [this](std::size_t point, const std::string& row, double seconds) {
            table.add(point, row);
            progress.point_done(seconds);
        };
    }
};

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * share);
    return text;
}

// The table in order, its picture, and the run's summary.
void finish_sweep(sweep_writer& writer, const sweep_plan& plan, const sweep_outcome& outcome,
                  const std::string& csv_file)
{
    writer.table.finish();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", outcome.seconds);
    std::cerr << "occlp: sweep: " << outcome.solved << " points solved in " << seconds;
    if (outcome.ranks > 1)
        std::cerr << " on " << outcome.ranks << " ranks, idle " << percent(outcome.idle_share()) << " of their time";
    std::cerr << "; the table in " << csv_file << '\n';
    const std::string script_file = "output/" + plan.name + "_sweep.gp",
                      png_file = "output/" + plan.name + "_sweep.png";
    const std::optional<std::string> script = sweep_plot_script(plan.name, plan.grid, csv_file, png_file);
    if (!script) {
        std::cerr << "occlp: a sweep of " << plan.grid.axes().size() << " keys has no picture\n";
        return;
    }
    std::ofstream out;
    if (!open_output(out, script_file)) return;
    out << *script;
    out.close();
    if (run_gnuplot(script_file)) std::cerr << "occlp: drew " << png_file << '\n';
}

// The writer of the table; a table that cannot be kept is said, with the
// exit status it gives.
std::unique_ptr<sweep_writer> open_writer(const sweep_plan& plan, bool resume, const std::string& csv_file, int& status)
{
    status = 0;
    if (!make_output_folder()) {
        status = 1;
        return nullptr;
    }
    try {
        return std::make_unique<sweep_writer>(csv_file, plan, resume);
    } catch (const std::invalid_argument& error) {
        std::cerr << "occlp: " << one_line(error.what()) << '\n';
        status = 2;
    } catch (const std::runtime_error& error) {
        std::cerr << "occlp: " << one_line(error.what()) << '\n';
        status = 1;
    }
    return nullptr;
}

void say_start(const sweep_plan& plan, const sweep_writer& writer, int ranks)
{
    std::cerr << "occlp: sweep of " << plan.name << ": " << plan.grid.size() << " points, "
              << plan.grid.size() - writer.table.kept() << " to solve";
    if (ranks > 1) std::cerr << " on " << ranks << " ranks";
    std::cerr << '\n';
}

int sweep_in_turn(const sweep_plan& plan, bool resume, const std::string& csv_file)
{
    int status = 0;
    const std::unique_ptr<sweep_writer> writer = open_writer(plan, resume, csv_file, status);
    if (!writer) return status;
    say_start(plan, *writer, 1);
    const sweep_outcome outcome =
        solve_points_in_turn(plan.grid, writer->table.missing(), solver_of(plan), writer->sink());
    finish_sweep(*writer, plan, outcome, csv_file);
    return 0;
}

int sweep_on_ranks(const sweep_plan& plan, bool resume, const std::string& csv_file)
{
    std::unique_ptr<sweep_writer> writer;
    int status = 0;
    sweep_outcome outcome;
    {
        const mpi_session session;
        std::vector<std::size_t> points;
        row_sink sink = [](std::size_t, const std::string&, double) {};
        if (session.rank() == 0) {
            writer = open_writer(plan, resume, csv_file, status);
            // Without a table rank 0 hands out nothing, and every rank stops.
            if (writer) {
                say_start(plan, *writer, session.size());
                points = writer->table.missing();
                sink = writer->sink();
            }
        }
        outcome = solve_points_on_ranks(session, plan.grid, points, solver_of(plan), sink);
    }
    // MPI has ended: gnuplot is started from a process without it.
    if (writer) finish_sweep(*writer, plan, outcome, csv_file);
    return status;
}

} // namespace

int run_sweep(const std::string& file, const solve_settings& command_line, bool resume)
{
    // Every rank reads the file; rank 0 alone says what is wrong with it.
    const bool speaks = launcher_rank() == 0;
    std::optional<sweep_plan> plan;
    try {
        if (copies_without_mpi())
            throw std::runtime_error("srun started several copies of occlp without MPI, which would all write the "
                                     "same table: run it with srun --mpi=pmix");
        if (started_by_mpi_launcher() && !built_with_mpi())
            throw std::runtime_error("this occlp was built without MPI: run the sweep without mpirun, or build it "
                                     "where Open MPI's development package is installed");
        plan.emplace(read_plan(file, command_line));
    } catch (const file_error&) {
        if (!speaks) return 2;
        throw;
    } catch (const std::runtime_error& error) {
        if (speaks) std::cerr << "occlp: " << one_line(error.what()) << '\n';
        return 1;
    }
    const std::string csv_file = "output/" + plan->name + "_sweep.csv";
    try {
        return started_by_mpi_launcher() ? sweep_on_ranks(*plan, resume, csv_file)
                                         : sweep_in_turn(*plan, resume, csv_file);
    } catch (const std::runtime_error& error) {
        if (speaks) std::cerr << "occlp: " << one_line(error.what()) << '\n';
        return 1;
    }
}

} // namespace occlp
