#include "solve_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "occlp/bracket/adaptive_report.h"
#include "occlp/bracket/stop_reason.h"
#include "occlp/cells/adaptive_picture.h"
#include "occlp/interval/output_file.h"
#include "occlp/moments/moment_report.h"
#include "occlp/problem/infeasible_problem.h"
#include "occlp/problem/stop_request.h"
#include "command_support.h"
#include "integration_output.h"
#include "json_output.h"
#include "solve_picture.h"

namespace occlp {

namespace {

// The exit status of a problem found to have no admissible trajectory.
constexpr int infeasible_status = 3;

// The upper bound, with its progress.
upper_bound_result upper_bound_of(const control_problem& P, const control_guide& guide, deadline until,
                                  std::ostream& progress, const std::optional<found_control>& initial)
{
    progress << "occlp: seeking a control and proving its cost\n";
    const auto start = std::chrono::steady_clock::now();
    const upper_bound_result upper = certified_upper_bound(P, guide, until, initial);
    progress << "occlp: " << (upper.proved ? "proved" : "not proved") << " in " << seconds_since(start) << " s\n";
    return upper;
}

// The upper side is not begun once a stop is asked for.
upper_bound_result not_sought_after_stop()
{
    upper_bound_result none;
    none.why_not = "a stop was asked for before the upper bound";
    return none;
}

void note_file(solve_outcome& outcome, const std::string& file)
{
    std::error_code error;
    if (std::filesystem::exists(file, error)) outcome.files.push_back(file);
}

std::string bound_text(const std::optional<double>& bound)
{
    if (!bound) return "none";
    std::ostringstream text;
    text.precision(12);
    text << *bound;
    return text.str();
}

// The lower bound's slabs of time in t, where there are two or more; their
// colours' scale the gap to the upper bound, what a slab's term could be
// to blame for, or without one the tolerance the run was given.
void add_slabs(solve_picture& picture, const moment_result& result, const solve_outcome& outcome)
{
    if (result.slab_cuts.size() < 3 || result.slab_running_terms.size() + 1 != result.slab_cuts.size()) return;
    for (const double tau : result.slab_cuts) picture.slab_times.push_back(result.horizon * (tau + 1.0) / 2.0);
    picture.slab_running_terms = result.slab_running_terms;
    picture.slab_scale = outcome.lower && outcome.upper
                             ? *outcome.upper - *outcome.lower
                             : result.tolerance * std::max(1.0, std::abs(outcome.lower.value_or(1.0)));
}

// The faces between the lower bound's cells of a state, in the state's own
// units, where the state cut is one of the problem's (not one the lifting
// made of it).
void add_cell_faces(solve_picture& picture, const moment_result& result, const control_problem& P)
{
    const int k = result.cell_state;
    if (k < 0 || k >= static_cast<int>(result.centre.size()) || result.cell_cuts.size() < 3) return;
    int state = k;
    if (!result.lifted_states.empty()) {
        if (result.lifted_states[k].kind != lifted_kind::same) return;
        state = result.lifted_states[k].source;
    }
    if (state >= static_cast<int>(P.states.size())) return;
    picture.cell_state = state;
    for (std::size_t j = 1; j + 1 < result.cell_cuts.size(); ++j)
        picture.cell_faces.push_back(result.centre[k] + result.half_width[k] * result.cell_cuts[j]);
}

// The picture's own data in output/NAME_picture.txt: the constraints'
// boundaries over the panels it has, and the path over W's map of two
// states.
void add_picture_samples(solve_outcome& outcome, solve_picture& picture, const control_problem& P,
                         const picture_path& path)
{
    const bool map = !picture.value_file.empty() && P.states.size() >= 2;
    const std::vector<constraint_layer> layers = constraint_layers(P, !picture.value_file.empty(), path);
    const bool plane_path = map && !path.empty();
    if (layers.empty() && !plane_path) return;
    const std::string file = "output/" + (P.name.empty() ? std::string("problem") : P.name) + "_picture.txt";
    {
        std::ofstream out;
        if (!open_output(out, file)) return;
        out.precision(10);
        write_constraint_samples(out, layers);
        if (plane_path) write_plane_path(out, path);
        if (!out) return;
    }
    note_file(outcome, file);
    picture.samples_file = file;
    picture.boundaries = layers;
    if (plane_path) picture.plane_path = static_cast<int>(2 * layers.size());
}

// output/NAME.png from the control's CSV and W's grid, where there is
// either; its script beside it, for a picture drawn again by hand.
void draw_picture(solve_outcome& outcome, const control_problem& P, std::ostream& progress)
{
    solve_picture picture;
    const std::string name = P.name.empty() ? std::string("problem") : P.name;
    picture.title = name + " (" + method_names()[static_cast<int>(outcome.method)] + "): proved bounds " +
                    bound_text(outcome.lower) + " and " + bound_text(outcome.upper);
    const auto written = [&outcome](const std::string& file) {
        return std::find(outcome.files.begin(), outcome.files.end(), file) != outcome.files.end();
    };
    // A control whose proof enclosed no step has no trajectory to draw.
    const picture_path path = path_of(outcome.upper_side);
    if (written(control_file(P)) && !path.empty()) {
        picture.control_csv = control_file(P);
        picture.end_time = path.final_time();
        if (path.end() < path.final_time()) picture.enclosed_until = path.end();
    }
    picture.control_proved = outcome.upper_side.proved;
    if (written("output/moments_value.txt")) picture.value_file = "output/moments_value.txt";
    if (picture.control_csv.empty() && picture.value_file.empty()) return;
    picture.png_file = picture_file(P);
    if (outcome.moments) {
        add_slabs(picture, *outcome.moments, outcome);
        add_cell_faces(picture, *outcome.moments, P);
        picture.value_floor = outcome.moments->least_cost_bound;
        picture.value_bound = outcome.moments->proved_bound;
    }
    add_picture_samples(outcome, picture, P, picture.control_csv.empty() ? picture_path() : path);
    const std::string script_file = "output/" + name + ".gp";
    {
        std::ofstream script;
        if (!open_output(script, script_file)) return;
        script << solve_plot_script(P, picture);
    }
    note_file(outcome, script_file);
    std::error_code ignored;
    std::filesystem::remove(picture.png_file, ignored); // a picture of an earlier run is not this one's
    if (run_gnuplot(script_file)) progress << "occlp: drew " << picture.png_file << '\n';
    note_file(outcome, picture.png_file);
}

void finish(solve_outcome& outcome, const control_problem& P, const solve_files& files,
            std::chrono::steady_clock::time_point start, std::ostream& progress)
{
    const upper_bound_result& upper = outcome.upper_side;
    if (upper.proved) outcome.upper = upper.value;
    outcome.interrupted = stop_requested();
    if (files.data) {
        write_control_data(P, upper, control_file(P));
        if (upper.found.control.pieces() > 0) note_file(outcome, control_file(P));
        if (files.pictures) draw_picture(outcome, P, progress);
    }
    outcome.seconds = seconds_since(start);
}

// A method that failed: its message on the progress stream and in the
// outcome, with the exit status.
solve_outcome failed(solve_outcome outcome, const std::exception& error, int status,
                     std::chrono::steady_clock::time_point start, std::ostream& progress)
{
    progress << "occlp: " << error.what() << '\n';
    outcome.exit_status = status;
    outcome.failure = error.what();
    outcome.seconds = seconds_since(start);
    return outcome;
}

solve_outcome run_adaptive(const control_problem& P, const run_options& options, std::ostream& progress,
                           const solve_files& files, const std::optional<found_control>& initial)
{
    const auto start = std::chrono::steady_clock::now();
    solve_outcome outcome;
    outcome.method = method_kind::adaptive;
    auto result = std::make_shared<adaptive_result>();
    try {
        *result = solve_adaptive(P, adaptive_settings(options), &progress);
    } catch (const infeasible_problem& error) {
        return failed(std::move(outcome), error, infeasible_status, start, progress);
    } catch (const std::runtime_error& error) {
        return failed(std::move(outcome), error, 1, start, progress);
    }
    outcome.adaptive = result;
    outcome.rounds = result->rounds;
    if (std::isfinite(result->proved_bound)) outcome.lower = result->proved_bound;
    // What was proved is written first; the report is written again, whole,
    // once the upper bound can confirm or not what the method estimated.
    write_adaptive_report(progress, P, *result);
    if (files.data) {
        if (!make_output_folder()) {
            outcome.exit_status = 1;
            outcome.failure = "cannot make the folder output/";
            return outcome;
        }
        std::ofstream report;
        if (open_output(report, "output/bound.txt")) write_adaptive_report(report, P, *result);
        write_adaptive_picture_data(*result, "output/adaptive_cells.txt", "output/adaptive_marginal.txt");
    }

    // The other side: the proved cost of a control found from the solution,
    // within what is left of the run's time.
    outcome.upper_side = stop_requested()
                             ? not_sought_after_stop()
                             : upper_bound_of(P, guide_from(P, *result), run_deadline(start, options), progress, initial);
    write_upper_bound_report(progress, P, result->proved_bound, outcome.upper_side);
    outcome.stopped_because = stop_reason(stop_of(*result), &outcome.upper_side);
    progress << "stopped because " << outcome.stopped_because << '\n';
    if (files.data) {
        std::ofstream report;
        if (open_output(report, "output/bound.txt")) write_adaptive_report(report, P, *result, &outcome.upper_side);
        for (const char* file : {"output/bound.txt", "output/adaptive_cells.txt", "output/adaptive_marginal.txt"})
            note_file(outcome, file);
    }
    finish(outcome, P, files, start, progress);
    return outcome;
}

solve_outcome run_moments(const control_problem& P, const run_options& options, std::ostream& progress,
                          const solve_files& files, const std::optional<found_control>& initial)
{
    const auto start = std::chrono::steady_clock::now();
    solve_outcome outcome;
    outcome.method = options.method == method_kind::pieces ? method_kind::pieces : method_kind::moments;
    auto result = std::make_shared<moment_result>();
    // Where the lower side's share ends its rounds, the upper bound is
    // sought there and then, and the rounds go on in what it leaves (the
    // minimum-time problem's control is proved in a second).
    std::optional<upper_bound_result> upper_first;
    moment_options settings = moment_settings(options);
    const auto seek = [&](const moment_result& so_far) {
        return upper_bound_of(P, guide_from(P, so_far), run_deadline(start, options), progress, initial);
    };
    settings.more_time = upper_bound_in_between(options, start, seek, upper_first, &progress);
    // Slabs of time cut where the path changes regime: where their rounds
    // would end, the upper bound is sought then, and they go on.
    settings.path_events = events_of_path(options, P, seek, upper_first);
    try {
        *result = solve_moments(P, settings, &progress);
    } catch (const std::runtime_error& error) {
        return failed(std::move(outcome), error, 1, start, progress);
    }
    outcome.moments = result;
    outcome.order = result->best_order;
    if (result->feasible == feasibility::not_refuted && std::isfinite(result->proved_bound))
        outcome.lower = result->proved_bound;
    // No W, no feedback to follow: nothing to compare with.
    upper_bound_result none;
    none.why_not = "no order was proved";
    const upper_bound_result* const known = upper_first ? &*upper_first : result->best_order == 0 ? &none : nullptr;
    outcome.stopped_because = stop_reason(stop_of(*result), known);
    write_moment_report(progress, P, *result, outcome.stopped_because);
    if (files.data) {
        if (!make_output_folder()) {
            outcome.exit_status = 1;
            outcome.failure = "cannot make the folder output/";
            return outcome;
        }
        std::ofstream report;
        if (open_output(report, "output/bound.txt"))
            write_moment_report(report, P, *result, outcome.stopped_because);
        write_value_function_data(P, *result, "output/moments_value.txt");
        note_file(outcome, "output/bound.txt");
        if (result->best_order > 0) note_file(outcome, "output/moments_value.txt");
    }
    if (result->feasible != feasibility::not_refuted) {
        outcome.exit_status = infeasible_status;
        outcome.failure = result->infeasible_because;
        outcome.upper_side = none;
        finish(outcome, P, files, start, progress);
        return outcome;
    }
    if (result->best_order == 0) {
        outcome.exit_status = 1;
        outcome.failure = "no order was proved";
        outcome.upper_side = none;
        finish(outcome, P, files, start, progress);
        return outcome;
    }

    // The other side: the proved cost of a control found from the feedback
    // of the proved lower bound's W; then the report again, whole.
    outcome.upper_side = upper_first      ? *upper_first
                         : stop_requested() ? not_sought_after_stop()
                                            : upper_bound_of(P, guide_from(P, *result), run_deadline(start, options),
                                                             progress, initial);
    write_upper_bound_report(progress, P, result->proved_bound, outcome.upper_side);
    outcome.stopped_because = stop_reason(stop_of(*result), &outcome.upper_side);
    progress << "stopped because " << outcome.stopped_because << '\n';
    if (files.data) {
        std::ofstream report;
        if (open_output(report, "output/bound.txt")) {
            write_moment_report(report, P, *result, outcome.stopped_because);
            write_upper_bound_report(report, P, result->proved_bound, outcome.upper_side);
        }
    }
    finish(outcome, P, files, start, progress);
    return outcome;
}

} // namespace

std::string solve_outcome::status() const
{
    if (exit_status == infeasible_status) return "infeasible";
    if (lower && upper) return "bracketed";
    if (lower) return "lower bound only";
    if (upper) return "upper bound only";
    return exit_status == 0 ? "no bound" : "failed";
}

solve_outcome solve_with_relaxation(const control_problem& P, const run_options& options, std::ostream& progress,
                                    const solve_files& files, const std::optional<found_control>& initial)
{
    return options.method == method_kind::adaptive ? run_adaptive(P, options, progress, files, initial)
                                                   : run_moments(P, options, progress, files, initial);
}

std::string outcome_json(const control_problem& P, const solve_outcome& outcome)
{
    json_object json;
    json.add("problem", P.name).add("method", method_names()[static_cast<int>(outcome.method)]);
    json.add("lower", outcome.lower).add("upper", outcome.upper);
    if (outcome.lower && outcome.upper) json.add("width", bracket_width(*outcome.lower, *outcome.upper));
    else json.add_null("width");
    json.add("status", outcome.status()).add("stopped_because", outcome.stopped_because);
    json.add("seconds", outcome.seconds);
    if (outcome.method == method_kind::moments || outcome.method == method_kind::pieces) json.add("order", outcome.order);
    if (outcome.method == method_kind::adaptive) json.add("rounds", outcome.rounds);
    json.add("files", outcome.files).add("exit_status", outcome.exit_status);
    if (!outcome.failure.empty()) json.add("failure", outcome.failure);
    return json.text();
}

std::string control_file(const control_problem& P)
{
    return "output/" + (P.name.empty() ? std::string("problem") : P.name) + "_control.csv";
}

std::string picture_file(const control_problem& P)
{
    return "output/" + (P.name.empty() ? std::string("problem") : P.name) + ".png";
}

} // namespace occlp
