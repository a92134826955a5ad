/*
 * Turns the program's arguments into a command, its settings and the options of a run, or into a
 * text to print for help, version or an error. The same set of options is declared for the
 * example, solve and sweep, and all write into one settings record whose fields stay empty until
 * given, so that a problem file's values can later be put beneath them. After CLI11 has parsed,
 * checks that span several options run, among them an estimate of the grid's memory against the
 * machine's. Only then are the settings resolved into options, where the command line wins over
 * the file and the kind of options given can choose the method.
 */
#include "command_line.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <CLI/CLI.hpp>

#include "messages.h"

namespace occlp {

namespace {

// These two are multiplied together, so a column is counted as 164 * 145 = 23780 bytes. The
// message in grid_memory_problem spells out the 164 in words of its own and must be changed along
// with it.
constexpr double nonzeros_per_column = 164.0;
constexpr double bytes_per_nonzero = 145.0;

// Divides by 1024 cubed and keeps three significant digits: 1492195000 bytes become "1.39 GiB".
std::string gigabytes(std::uint64_t bytes)
{
    std::ostringstream text;
    text.precision(3);
    text << static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0) << " GiB";
    return text.str();
}

// Starts from a fresh result, so settings already parsed are dropped and the caller gets only the
// error action and its text.
parsed_command_line refused(const std::string& message)
{
    parsed_command_line result;
    result.what = parsed_command_line::action::error;
    result.text = "occlp: " + one_line(message) + " (occlp --help lists the options)";
    return result;
}

// A finite decimal number, nothing else: no blanks, no "nan" or "inf".
const CLI::Validator positive_number(
    [](std::string& text) -> std::string {
        // strtod sets errno on a range error but never clears it, so a value left by an earlier
        // call would refuse a good number.
        errno = 0;
        // Stays null when the text is empty or begins with a blank, which strtod would skip
        // silently; the null then fails the test below.
        char* end = nullptr;
        const double value =
            text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? 0.0 : std::strtod(text.c_str(), &end);
        // An empty string tells CLI11 that the value is valid. The test on *end refuses trailing
        // text such as "3s", errno refuses "1e400", and isfinite refuses "inf" and "nan", which
        // strtod reads without an error.
        if (end && errno == 0 && *end == '\0' && std::isfinite(value) && value > 0.0) return {};
        return "needs a positive number, not \"" + text + "\"";
    },
    "");

const char* const description =
    "Optimal control by occupation measures, with guaranteed (interval) arithmetic.\n"
    "\n"
    "Without a command, relaxes the turnpike example (x' = 1 + x (1 - u), cost x + u on [0, 2])\n"
    "into a linear program over occupation measures. The grid method (the default) takes an\n"
    "N x N grid of (x, u) cells, solves it and writes \"test.lp\", \"output/turnpike.pov\",\n"
    "\"output/bound.txt\" and the data of the pictures. The adaptive method refines cells with\n"
    "corner columns where the bound gains most, and writes its proved lower bound of the\n"
    "optimal cost to \"output/bound.txt\" and the data of its picture. The moment method solves\n"
    "semidefinite programs over polynomial test functions of time and state (CSDP) and proves\n"
    "the bound that their dual polynomial gives.";

// The grid method's options.
void add_grid_options(CLI::App& app, solve_settings& given, std::string& solver)
{
    // The empty description keeps CLI11 from adding the range to the help text, which shows just
    // the type name; the range is still enforced.
    app.add_option("--grid", given.grid, "grid method: parts in x and in u (default 250)")
        ->type_name("N")
        ->check(CLI::Range(smallest_grid, largest_grid).description(""));
    app.add_option("--solver", solver, "grid method: GLPK's primal simplex (the default) or CLP's")
        ->type_name("glpk|clp")
        ->check(CLI::IsMember({"glpk", "clp"}).description(""));
    // Writes false into an optional rather than setting a plain flag: without --no-export the
    // field stays empty and a file's own choice stands.
    app.add_flag_function(
        "--no-export", [&given](std::int64_t) { given.export_lp = false; }, "grid method: do not write \"test.lp\"");
}

// The options of a relaxation, on the example and on `solve`; `sweep` takes
// those of the methods that prove both sides, without the grid's.
void add_relaxation_options(CLI::App& app, solve_settings& given, std::string& method, std::string& solver,
                            const std::string& method_help, bool grid_options = true)
{
    // The type name is only a label in the help. The check takes the same list of names for all
    // commands, so a method that does not suit sweep has to be refused after parsing.
    app.add_option("--method", method, method_help)
        ->type_name(grid_options ? "grid|adaptive|moments|pieces" : "adaptive|moments|pieces")
        ->check(CLI::IsMember(method_names()).description(""));
    if (grid_options) add_grid_options(app, given, solver);
    app.add_option("--tolerance", given.tolerance,
                   "adaptive and moment methods: stop when the estimated remaining gap is below E (default 1e-6)")
        ->type_name("E")
        ->check(positive_number);
    app.add_option("--max-columns", given.max_columns, "adaptive method: at most K columns (default 200000)")
        ->type_name("K")
        ->check(CLI::Range(fewest_columns, most_columns).description(""));
    app.add_option("--max-seconds", given.max_seconds,
                   "adaptive and moment methods: the whole run within S seconds, each stage keeping what it had "
                   "(default: none)")
        ->type_name("S")
        ->check(positive_number);
    app.add_option("--lower-share", given.lower_share,
                   "adaptive and moment methods: the lower bound's share of --max-seconds; the upper bound has "
                   "the rest and what the lower side leaves, and the moment method goes on in what the upper "
                   "bound leaves (default 0.6)")
        ->type_name("F")
        ->check(CLI::Range(0.05, 1.0).description(""));
    // Fills both ends of the range of orders, so --order 3 acts as --min-order 3 with --max-order
    // 3; no separate field for it exists to be merged later.
    app.add_option_function<int>(
           "--order",
           [&given](const int& k) {
               given.min_order = k;
               given.max_order = k;
           },
           "moment method: the order K alone")
        ->type_name("K")
        ->check(CLI::Range(lowest_order, highest_order).description(""));
    app.add_option("--min-order", given.min_order, "moment method: begin at order K (default: the least the data allow)")
        ->type_name("K")
        ->check(CLI::Range(lowest_order, highest_order).description(""));
    app.add_option("--max-order", given.max_order, "moment method: end at order K at the latest (default: none)")
        ->type_name("K")
        ->check(CLI::Range(lowest_order, highest_order).description(""));
    app.add_option("--pieces", given.pieces,
                   "moment method: the value function in K equal slabs of time, each its own polynomial "
                   "(default: 1 for moments, refined by pieces)")
        ->type_name("K")
        ->check(CLI::Range(1, most_pieces).description(""));
    app.add_option("--state-cells", given.state_cells,
                   "moment method: the value function in K equal cells of one state's box, each its own "
                   "polynomial, continuous across the faces (default 1)")
        ->type_name("K")
        ->check(CLI::Range(1, most_state_cells).description(""));
    app.add_option("--cell-state", given.cell_state,
                   "moment method: the state whose box --state-cells cuts (default: the first)")
        ->type_name("NAME");
    app.add_option("--solver-threads", given.solver_threads,
                   "moment method: N BLAS threads for the SDP solver (default: OPENBLAS_NUM_THREADS where set, "
                   "else the cores the load leaves free)")
        ->type_name("N")
        ->check(CLI::Range(1, most_solver_threads).description(""));
}

// Tests whether the fields were given, not their values. Grid, solver and export_lp are left out
// because they speak for the grid method, and method because it is handled by itself. A new
// relaxation option belongs here as well as in resolved; otherwise it would not count when the
// method is chosen and integrate would not refuse it.
bool relaxation_settings(const solve_settings& s)
{
    return s.tolerance || s.max_columns || s.max_seconds || s.lower_share || s.min_order || s.max_order ||
           s.pieces || s.state_cells || s.cell_state || s.solver_threads || s.initial_control;
}

} // namespace

// An unknown name gives nullopt rather than an error; on the command line the check of --method
// has already refused such names.
std::optional<method_kind> method_named(const std::string& name)
{
    if (name == "grid") return method_kind::grid;
    if (name == "adaptive") return method_kind::adaptive;
    if (name == "moments") return method_kind::moments;
    if (name == "pieces") return method_kind::pieces;
    return std::nullopt;
}

// Merges two sets of settings over the defaults of run_options. A field empty in both keeps its
// default, and unnamed is the method used when neither source names one and the options do not
// point to the grid.
run_options resolved(const solve_settings& file, const solve_settings& command_line, method_kind unnamed)
{
    run_options options;
    bool grid_settings = false, adaptive_settings = false;
    // Both sources must be looked at before the method is chosen, since a grid option in one can
    // meet a relaxation option in the other. An export_lp of false counts as given too.
    for (const solve_settings* source : {&file, &command_line}) {
        grid_settings = grid_settings || source->grid || source->solver || source->export_lp;
        adaptive_settings = adaptive_settings || relaxation_settings(*source);
    }
    // With --grid 100 alone this gives grid; add --tolerance 1e-4, or a tolerance in the file, and
    // it gives unnamed. A method named in either source replaces the choice below.
    options.method = grid_settings && !adaptive_settings ? method_kind::grid : unnamed;
    // The order of the sources is the precedence: the command line comes second and overwrites
    // what the file set, field by field.
    for (const solve_settings* source : {&file, &command_line}) {
        if (source->method) options.method = *source->method;
        if (source->grid) options.grid = *source->grid;
        if (source->solver) options.solver = *source->solver;
        if (source->export_lp) options.export_lp = *source->export_lp;
        if (source->tolerance) options.tolerance = *source->tolerance;
        if (source->max_columns) options.max_columns = *source->max_columns;
        if (source->max_seconds) options.max_seconds = *source->max_seconds;
        if (source->lower_share) options.lower_share = *source->lower_share;
        if (source->min_order) options.min_order = *source->min_order;
        if (source->max_order) options.max_order = *source->max_order;
        if (source->pieces) options.pieces = *source->pieces;
        if (source->state_cells) options.state_cells = *source->state_cells;
        if (source->cell_state) options.cell_state = *source->cell_state;
        if (source->solver_threads) options.solver_threads = *source->solver_threads;
        if (source->initial_control) options.initial_control = *source->initial_control;
    }
    return options;
}

// Counts n * n + n columns, in double because n * n can exceed an int. For n = 250 that is 62750
// columns, times 23780 bytes, or 1492195000.
std::uint64_t estimated_memory_bytes(int n)
{
    const double columns = static_cast<double>(n) * n + n;
    return static_cast<std::uint64_t>(columns * nonzeros_per_column * bytes_per_nonzero);
}

// sysconf returns -1 when it cannot tell; the result is then 0, which grid_memory_problem takes as
// unknown and lets any grid pass.
std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

// Returns the reason a grid does not fit, or nullopt when it does. Dividing by 10 before
// multiplying by 9 cannot overflow. With 8 GiB the limit is 7730941131 bytes: 569 parts need
// 7712567400 and pass, 570 need 7739676600 and are refused.
std::optional<std::string> grid_memory_problem(int n, std::uint64_t memory_bytes)
{
    const std::uint64_t needed = estimated_memory_bytes(n);
    // A tenth of the memory is left to the system and the rest of the run.
    if (memory_bytes == 0 || needed <= memory_bytes / 10 * 9) return std::nullopt;
    // The cast to long long comes before the product, since n * n overflows a 32-bit int from n =
    // 46341 on.
    return "a grid of " + std::to_string(n) + " parts needs about " + gigabytes(needed) + " of memory (" +
           std::to_string(static_cast<long long>(n) * n + n) +
           " columns, about 164 non-zeros each), more than 90 % of the " + gigabytes(memory_bytes) + " of this machine";
}

// Memory is a parameter, not read here, so the check of the grid can be run for a machine of any
// size; 0 turns it off.
parsed_command_line parse_command_line(int argc, const char* const* argv, std::uint64_t memory_bytes)
{
    parsed_command_line result;
    CLI::App app(description, "occlp");
    app.set_help_flag("-h,--help", "this text");
    bool version = false;
    app.add_flag("--version", version, "the version");
    // Shared by the example, solve and sweep, so an option typed before the command's name lands
    // in the same place as one typed after it. Empty means not given.
    std::string method, solver;
    add_relaxation_options(app, result.settings, method, solver,
                           "the relaxation: grid (the default), adaptive, moments or pieces (moments in slabs of time, refined)");

    CLI::App* solve = app.add_subcommand(
        "solve", "Relaxes the control problem of a problem file (TOML; see examples/) and proves a lower bound "
                 "of its optimal cost. The options override the file's [solve] table.");
    solve->add_option("FILE", result.file, "the problem file")->required();
    add_relaxation_options(*solve, result.settings, method, solver,
                           "the relaxation: grid, adaptive, moments or pieces (default: the file's; without one, "
                           "grid for grid options alone, otherwise pieces where the moment method takes the "
                           "problem with polynomial data, moments where data need proxies, adaptive where it "
                           "does not take it)");
    solve->add_flag("--json", result.json,
                    "print one JSON object on standard output: the bounds, the method, why it stopped, the seconds, "
                    "the files written");
    bool no_pictures = false;
    solve->add_flag("--no-pictures", no_pictures, "draw no output/NAME.png");
    solve->add_option("--initial-control", result.settings.initial_control,
                      "adaptive and moment methods: the upper bound's search starts first from the control of "
                      "FILE, the output/NAME_control.csv that a run wrote")
        ->type_name("FILE");

    CLI::App* sweep = app.add_subcommand(
        "sweep", "Solves the problems of a problem file's [sweep] table, both sides of the bracket, into "
                 "output/NAME_sweep.csv and output/NAME_sweep.png; under mpirun the ranks share the points. "
                 "The options override the file's [solve] table.");
    sweep->add_option("FILE", result.file, "the problem file")->required();
    sweep->add_flag("--resume", result.resume,
                    "keep the rows of output/NAME_sweep.csv and solve only the points missing");
    add_relaxation_options(*sweep, result.settings, method, solver,
                           "the relaxation: adaptive, moments or pieces (default: the file's; without one, "
                           "pieces where the moment method takes the problem with polynomial data, moments where "
                           "data need proxies, adaptive where it does not take it)",
                           false);

    CLI::App* integrate = app.add_subcommand(
        "integrate", "Integrates the ODE of an integration file (TOML; see examples/) with guaranteed enclosures, "
                     "into output/NAME.csv and output/NAME.png.");
    integrate->add_option("FILE", result.file, "the integration file")->required();
    // At most one command, and none is allowed: that case runs the example.
    app.require_subcommand(0, 1);

    try {
        // Fills result.settings, method, solver and the flags through the references bound above,
        // so nothing may read them before this call.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler has to come first; in the other
        // order a request for help would be reported as an error.
        result.what = parsed_command_line::action::help;
        result.text = app.help();
        return result;
    } catch (const CLI::ParseError& error) {
        return refused(error.what());
    }
    // Comes before the checks across options, so --version answers even beside options that they
    // would refuse.
    if (version) {
        result.what = parsed_command_line::action::version;
        result.text = version_text();
        return result;
    }
    // Converted only when given, so that an empty field still lets the file's method or solver
    // through in resolved.
    if (!method.empty()) result.settings.method = method_named(method);
    if (!solver.empty()) result.settings.solver = solver == "glpk" ? solver_kind::glpk : solver_kind::clp;
    // The integrate command declares no such options itself, but the main program does, so "occlp
    // --grid 100 integrate FILE" parses and has to be refused here.
    if (integrate->parsed() &&
        (!method.empty() || !solver.empty() || result.settings.grid || result.settings.export_lp ||
         relaxation_settings(result.settings)))
        return refused("the options of the relaxations do not apply to integrate");
    // Catches the grid method named before or after the word sweep, as both write the same string.
    if (sweep->parsed() && method == "grid")
        return refused("sweep proves both sides of the bracket, with the adaptive or the moment method: the grid "
                       "method does not apply");
    // Only the grid method takes a grid.
    if (result.settings.grid && result.settings.method.value_or(method_kind::grid) == method_kind::grid)
        if (const auto problem = grid_memory_problem(*result.settings.grid, memory_bytes))
            return refused("--grid " + std::to_string(*result.settings.grid) + ": " + *problem);
    result.pictures = !no_pictures;
    // At most one of these is parsed, so the order of the tests does not matter.
    result.command = solve->parsed()       ? command_kind::solve
                     : sweep->parsed()     ? command_kind::sweep
                     : integrate->parsed() ? command_kind::integrate
                                           : command_kind::example;
    // The problem file has not been read at this point, so empty settings stand in for it and
    // these options reflect the command line alone. The unmerged values stay in result.settings,
    // the form that resolved needs to lay them over a file's.
    result.options = resolved(solve_settings(), result.settings);
    return result;
}

std::string version_text() { return std::string("occlp ") + OCCLP_VERSION + "\n"; }

} // namespace occlp
