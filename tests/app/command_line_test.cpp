/*
 * Feeds lists of words to the command line parser and checks what comes back: the action, the
 * command, the complete options and, apart from them, the settings the words themselves gave. The
 * words pass through one helper, which adds the program's name and a stated memory size, so that
 * whether a grid is refused does not depend on the machine running the tests. How a file's
 * settings and the command line's combine is checked on settings filled in by hand and merged
 * directly. Refusals are checked by a table of bad inputs, each with a fragment its message must
 * hold.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"

using namespace occlp;

namespace {

// 24 GiB, in 64 bits before the shift because the value does not fit in 32. The tests need it in
// between: grids of 250 and 500 parts must fit, grids of 2000 and 5000 must not.
const std::uint64_t plenty = std::uint64_t(24) << 30;

// The words are taken by value, so the insertion below changes a copy and the table of bad inputs
// can pass its entries as they are.
parsed_command_line parse(std::vector<const char*> words, std::uint64_t memory = plenty)
{
    // The parser gets the program's name in the first place, as main does. Unlike main's argv,
    // this array has no null pointer after the last word, so the count alone marks its end.
    words.insert(words.begin(), "occlp");
    return parse_command_line(static_cast<int>(words.size()), words.data(), memory);
}

TEST(CommandLine, TheDefaultIsTheExample)
{
    const parsed_command_line none = parse({});
    EXPECT_EQ(none.what, parsed_command_line::action::run);
    EXPECT_EQ(none.command, command_kind::example);
    EXPECT_EQ(none.options.grid, 250);
    EXPECT_EQ(none.options.solver, solver_kind::glpk);
    EXPECT_TRUE(none.options.export_lp);
    EXPECT_EQ(none.options.method, method_kind::grid);

    // Each value differs from the default checked above, so an option that was read but not stored
    // would show.
    const parsed_command_line all = parse({"--grid", "40", "--solver", "clp", "--no-export"});
    EXPECT_EQ(all.what, parsed_command_line::action::run);
    EXPECT_EQ(all.options.grid, 40);
    EXPECT_EQ(all.options.solver, solver_kind::clp);
    EXPECT_FALSE(all.options.export_lp);
    EXPECT_EQ(parse({"--solver", "glpk"}).options.solver, solver_kind::glpk);
    // The least grid accepted: 1 is among the refused inputs further down.
    EXPECT_EQ(parse({"--grid", "2"}).options.grid, 2);

    const parsed_command_line adaptive = parse({"--method", "adaptive", "--tolerance", "1e-5", "--max-columns", "5000"});
    EXPECT_EQ(adaptive.what, parsed_command_line::action::run);
    EXPECT_EQ(adaptive.options.method, method_kind::adaptive);
    // Compared exactly: the text must become the same double as the literal, with no rounding on
    // the way.
    EXPECT_EQ(adaptive.options.tolerance, 1e-5);
    EXPECT_EQ(adaptive.options.max_columns, 5000);
    EXPECT_EQ(parse({"--method", "grid"}).options.method, method_kind::grid);
    const parsed_command_line moments = parse({"solve", "p.toml", "--method", "moments", "--max-seconds", "30"});
    EXPECT_EQ(moments.settings.method, method_kind::moments);
    EXPECT_EQ(moments.options.max_seconds, 30.0);
    EXPECT_EQ(parse({"--method", "sdp"}).what, parsed_command_line::action::error);
    EXPECT_EQ(parse({"solve", "p.toml", "--solver-threads", "3"}).settings.solver_threads, 3);
    EXPECT_EQ(parse({"solve", "p.toml"}).options.solver_threads, 0); // chosen when solving
    const parsed_command_line cells = parse({"solve", "p.toml", "--state-cells", "2", "--cell-state", "y"});
    EXPECT_EQ(cells.options.state_cells, 2);
    EXPECT_EQ(cells.options.cell_state, "y");
    EXPECT_EQ(parse({"solve", "p.toml", "--state-cells", "0"}).what, parsed_command_line::action::error);

    EXPECT_EQ(parse({"--help"}).what, parsed_command_line::action::help);
    EXPECT_NE(parse({"--help"}).text.find("--solver glpk|clp"), std::string::npos);
    // A request for the version wins over a valid option given before it, which would otherwise
    // mean a run.
    EXPECT_EQ(parse({"--grid", "7", "--version"}).what, parsed_command_line::action::version);
}

// The commands, and what they take from the command line: only the options
// given, so that the file's [solve] table keeps the rest.
TEST(CommandLine, CommandsAndTheSettingsGiven)
{
    const parsed_command_line solve = parse({"solve", "problem.toml", "--method", "adaptive", "--no-export"});
    EXPECT_EQ(solve.what, parsed_command_line::action::run);
    EXPECT_EQ(solve.command, command_kind::solve);
    EXPECT_EQ(solve.file, "problem.toml");
    EXPECT_EQ(solve.settings.method, method_kind::adaptive);
    // Compared with false rather than tested for it, since an option given as "no" has to differ
    // from one not given, as the grid is below.
    EXPECT_EQ(solve.settings.export_lp, false);
    EXPECT_FALSE(solve.settings.grid);
    EXPECT_FALSE(solve.settings.tolerance);

    const parsed_command_line sweep = parse({"sweep", "family.toml", "--resume", "--method", "moments"});
    EXPECT_EQ(sweep.command, command_kind::sweep);
    EXPECT_EQ(sweep.file, "family.toml");
    EXPECT_TRUE(sweep.resume);
    EXPECT_EQ(sweep.settings.method, method_kind::moments);
    EXPECT_FALSE(parse({"sweep", "family.toml"}).resume);

    const parsed_command_line integrate = parse({"integrate", "ode.toml"});
    EXPECT_EQ(integrate.command, command_kind::integrate);
    EXPECT_EQ(integrate.file, "ode.toml");
    // Help is answered before the file is asked for: "solve" alone is an error.
    EXPECT_EQ(parse({"solve", "--help"}).what, parsed_command_line::action::help);
    EXPECT_NE(parse({"solve", "--help"}).text.find("FILE"), std::string::npos);

    // Only the method is set on both sides, with different values; the grid, tolerance and threads
    // come from the file alone, and the solver from neither. That covers each source a merged
    // value can have.
    solve_settings file, command_line;
    file.grid = 60;
    file.method = method_kind::adaptive;
    file.tolerance = 1e-3;
    file.solver_threads = 4;
    command_line.method = method_kind::grid;
    const run_options merged = resolved(file, command_line);
    EXPECT_EQ(merged.method, method_kind::grid); // the command line wins
    EXPECT_EQ(merged.grid, 60);                  // the file's where the command line is silent
    EXPECT_EQ(merged.tolerance, 1e-3);
    EXPECT_EQ(merged.solver_threads, 4);
    EXPECT_EQ(merged.solver, solver_kind::glpk); // the default where both are

    // Where no method is named: the grid method for its own settings alone,
    // otherwise the one asked for (the tightest, for a file).
    const auto method_of = [](const solve_settings& file, const solve_settings& command_line) {
        // The third argument is the method to fall back on when neither side names one; the call
        // with two arguments below falls back on the grid method.
        return resolved(file, command_line, method_kind::adaptive).method;
    };
    solve_settings none, grid, tolerance;
    grid.grid = 50;
    tolerance.tolerance = 1e-3;
    EXPECT_EQ(method_of(none, none), method_kind::adaptive);
    EXPECT_EQ(method_of(grid, none), method_kind::grid);
    EXPECT_EQ(method_of(none, grid), method_kind::grid);
    EXPECT_EQ(method_of(none, tolerance), method_kind::adaptive);
    // Both sides count together: the file's grid alone would choose the grid method, but the
    // command line's tolerance is not one of its own settings, so the fallback stays.
    EXPECT_EQ(method_of(grid, tolerance), method_kind::adaptive);
    EXPECT_EQ(resolved(none, none).method, method_kind::grid); // the example's default

    // The time's share and the orders: --order is both ends; the command
    // line's end wins over the file's, the file's other end stays.
    const parsed_command_line orders = parse({"solve", "p.toml", "--order", "3", "--lower-share", "0.5"});
    EXPECT_EQ(orders.settings.min_order, 3);
    EXPECT_EQ(orders.settings.max_order, 3);
    EXPECT_EQ(orders.settings.lower_share, 0.5);
    solve_settings file_orders, upper_only;
    file_orders.min_order = 2;
    file_orders.max_order = 6;
    upper_only.max_order = 4;
    // The ends merge one by one: 2 to 6 in the file and an upper end of 4 on the command line give
    // 2 to 4.
    const run_options both = resolved(file_orders, upper_only);
    EXPECT_EQ(both.min_order, 2);
    EXPECT_EQ(both.max_order, 4);
    EXPECT_EQ(both.lower_share, 0.6);
    EXPECT_EQ(method_of(none, upper_only), method_kind::adaptive);
}

TEST(CommandLine, BadInputIsOneClearLine)
{
    // Each entry pairs the words with a fragment of the message, mostly the option at fault. Among
    // the numbers are texts a lenient conversion would let through: "1e-3x" with a tail, " 1" with
    // a leading blank, "nan" and "inf", and a grid of twenty nines, which is beyond 64 bits.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--frob"}, "--frob"},
        {{"250"}, "250"},
        {{"--grid"}, "--grid"},
        {{"--grid", "ten"}, "--grid"},
        {{"--grid", "-5"}, "--grid"},
        {{"--grid", "2.5"}, "--grid"},
        {{"--grid", "99999999999999999999"}, "--grid"},
        {{"--grid", "1"}, "--grid"},
        {{"--grid", "0"}, "--grid"},
        {{"--solver"}, "--solver"},
        {{"--solver", "cplex"}, "cplex"},
        {{"--grid", "5000"}, "--grid 5000: a grid of 5000 parts needs about"},
        {{"--method"}, "--method"},
        {{"--method", "sdp"}, "sdp"},
        {{"--tolerance"}, "--tolerance"},
        {{"--tolerance", "0"}, "--tolerance: needs a positive number, not \"0\""},
        {{"--tolerance", "-1e-3"}, "--tolerance"},
        {{"--tolerance", "nan"}, "--tolerance: needs a positive number, not \"nan\""},
        {{"--tolerance", "inf"}, "--tolerance: needs a positive number"},
        {{"--tolerance", "1e-3x"}, "--tolerance: needs a positive number"},
        {{"--tolerance", " 1"}, "--tolerance: needs a positive number"},
        {{"--max-columns"}, "--max-columns"},
        {{"--max-columns", "many"}, "--max-columns"},
        {{"--max-columns", "99"}, "--max-columns"},
        {{"--max-columns", "1000000000"}, "--max-columns"},
        {{"solve", "a.toml", "--order", "0"}, "--order"},
        {{"solve", "a.toml", "--max-order", "31"}, "--max-order"},
        {{"solve", "a.toml", "--min-order", "two"}, "--min-order"},
        {{"solve", "a.toml", "--lower-share", "0"}, "--lower-share"},
        {{"solve", "a.toml", "--lower-share", "1.5"}, "--lower-share"},
        {{"integrate", "a.toml", "--order", "2"}, "--order"},
        {{"--solver-threads", "0"}, "--solver-threads"},
        {{"--solver-threads", "two"}, "--solver-threads"},
        {{"--solver-threads", "1025"}, "--solver-threads"},
        {{"solve"}, "FILE is required"},
        {{"solve", "a.toml", "b.toml"}, "b.toml"},
        {{"solve", "a.toml", "--grid", "1"}, "--grid"},
        {{"integrate"}, "FILE is required"},
        {{"integrate", "a.toml", "--grid", "20"}, "--grid"},
        {{"solve", "a.toml", "integrate", "b.toml"}, "integrate"},
        {{"--grid", "20", "integrate", "b.toml"}, "the options of the relaxations do not apply to integrate"},
        {{"sweep"}, "FILE is required"},
        {{"sweep", "a.toml", "--method", "grid"}, "sweep proves both sides of the bracket"},
        {{"sweep", "a.toml", "--no-export"}, "--no-export"},
        {{"solve", "a.toml", "--resume"}, "--resume"},
    };
    for (const auto& [words, message] : cases) {
        const parsed_command_line result = parse(words);
        EXPECT_EQ(result.what, parsed_command_line::action::error) << message;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(result.text.rfind("occlp: ", 0), 0u) << result.text;
        EXPECT_NE(result.text.find(message), std::string::npos) << result.text;
        EXPECT_EQ(result.text.find('\n'), std::string::npos) << result.text;
    }
}

// The memory estimate follows the grid: about 1.1 GiB at 250, and a grid is
// refused when the machine has less.
TEST(CommandLine, GridsThatDoNotFitInMemory)
{
    EXPECT_GT(estimated_memory_bytes(250), std::uint64_t(1) << 30);
    EXPECT_LT(estimated_memory_bytes(250), std::uint64_t(2) << 30);
    EXPECT_EQ(parse({"--grid", "2000"}, plenty).what, parsed_command_line::action::error);
    EXPECT_EQ(parse({"--grid", "500"}, plenty).what, parsed_command_line::action::run);
    // Refused with exactly 1 GiB, in line with the estimate for 250 being above that.
    EXPECT_EQ(parse({"--grid", "250"}, std::uint64_t(1) << 30).what, parsed_command_line::action::error);
    EXPECT_TRUE(grid_memory_problem(2000, plenty));
    // The estimate limits the grid method only: the same 5000 parts are refused in the table
    // above, where the method is the default.
    EXPECT_EQ(parse({"--grid", "5000", "--method", "adaptive"}, plenty).what, parsed_command_line::action::run);
    EXPECT_FALSE(grid_memory_problem(250, plenty));
    // The one value read from the real machine, so no more than being positive can be asked of it.
    EXPECT_GT(physical_memory_bytes(), 0u);
}

} // namespace
