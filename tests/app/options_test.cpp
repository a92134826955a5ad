/*
 * Runs the command-line parser on lists of words and checks the action, options or one-line error
 * that comes back. Each case goes through one helper that supplies the program name and a memory
 * size, so the parser's refusal of large grids depends on a number the test chooses and not on the
 * machine. Accepted words are compared with exact option values, refused ones with the start of
 * their message.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// 24 GiB in bytes. The cast comes before the shift because 24 << 30 does not fit in a 32-bit int.
const std::uint64_t plenty = std::uint64_t(24) << 30;

// The words are taken by value so that the program name can be put in front of them. The pointer
// array lives only for the call and has no null pointer at its end, unlike main's argv, so the
// parser must stop at the count.
parsed_command_line parse(std::vector<const char*> words, std::uint64_t memory = plenty)
{
    words.insert(words.begin(), "occlp");
    return parse_command_line(static_cast<int>(words.size()), words.data(), memory);
}

TEST(Options, TheDefaultIsTheExample)
{
    const parsed_command_line none = parse({});
    EXPECT_EQ(none.what, parsed_command_line::action::run);
    EXPECT_EQ(none.options.grid, 250);
    EXPECT_EQ(none.options.solver, solver_kind::glpk);
    EXPECT_TRUE(none.options.export_lp);

    const parsed_command_line all = parse({"--grid", "40", "--solver", "clp", "--no-export"});
    EXPECT_EQ(all.what, parsed_command_line::action::run);
    EXPECT_EQ(all.options.grid, 40);
    EXPECT_EQ(all.options.solver, solver_kind::clp);
    EXPECT_FALSE(all.options.export_lp);
    EXPECT_EQ(parse({"--solver", "glpk"}).options.solver, solver_kind::glpk);
    EXPECT_EQ(parse({"--grid", "2"}).options.grid, 2);

    EXPECT_EQ(none.options.method, method_kind::grid);
    // The tolerance is compared exactly below, so the text 1e-5 must convert to the same double as
    // the literal 1e-5.
    const parsed_command_line adaptive =
        parse({"--method", "adaptive", "--tolerance", "1e-5", "--max-columns", "5000"});
    EXPECT_EQ(adaptive.what, parsed_command_line::action::run);
    EXPECT_EQ(adaptive.options.method, method_kind::adaptive);
    EXPECT_EQ(adaptive.options.tolerance, 1e-5);
    EXPECT_EQ(adaptive.options.max_columns, 5000);
    EXPECT_EQ(parse({"--method", "grid"}).options.method, method_kind::grid);

    EXPECT_EQ(parse({"--help"}).what, parsed_command_line::action::help);
    EXPECT_EQ(parse({"--grid", "7", "--version"}).what, parsed_command_line::action::version);
}

TEST(Options, BadInputIsOneClearLine)
{
    // Each message is a beginning, without the "occlp: " that the loop adds. It is cut short where
    // the rest is not fixed here, as for the size that --grid 5000 needs. The value with twenty
    // nines does not fit in 64 bits and must be refused, not wrapped.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--frob"}, "unknown option \"--frob\""},
        {{"250"}, "unknown option \"250\""},
        {{"--grid"}, "--grid needs a number of parts"},
        {{"--grid", "ten"}, "--grid needs a whole number, not \"ten\""},
        {{"--grid", "-5"}, "--grid needs a whole number, not \"-5\""},
        {{"--grid", "2.5"}, "--grid needs a whole number, not \"2.5\""},
        {{"--grid", "99999999999999999999"}, "--grid needs a whole number"},
        {{"--grid", "1"}, "--grid must be at least 2, not 1"},
        {{"--grid", "0"}, "--grid must be at least 2, not 0"},
        {{"--solver"}, "--solver needs glpk or clp"},
        {{"--solver", "cplex"}, "--solver is glpk or clp, not \"cplex\""},
        {{"--grid", "5000"}, "--grid 5000 needs about"},
        {{"--method"}, "--method needs grid or adaptive"},
        {{"--method", "sdp"}, "--method is grid or adaptive, not \"sdp\""},
        {{"--tolerance"}, "--tolerance needs a number"},
        {{"--tolerance", "0"}, "--tolerance needs a positive number, not \"0\""},
        {{"--tolerance", "-1e-3"}, "--tolerance needs a positive number"},
        {{"--tolerance", "nan"}, "--tolerance needs a positive number, not \"nan\""},
        {{"--tolerance", "inf"}, "--tolerance needs a positive number"},
        {{"--tolerance", "1e-3x"}, "--tolerance needs a positive number"},
        {{"--tolerance", " 1"}, "--tolerance needs a positive number"},
        {{"--max-columns"}, "--max-columns needs a number of columns"},
        {{"--max-columns", "many"}, "--max-columns needs a whole number"},
        {{"--max-columns", "99"}, "--max-columns must be at least 100, not 99"},
        {{"--max-columns", "1000000000"}, "--max-columns needs a whole number up to 100000000"},
    };
    for (const auto& [words, message] : cases) {
        const parsed_command_line result = parse(words);
        EXPECT_EQ(result.what, parsed_command_line::action::error) << message;
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(result.error.rfind("occlp: " + message, 0), 0u) << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

// The memory estimate follows the grid: about 1.1 GiB at 250, and a grid is
// refused when the machine has less.
TEST(Options, GridsThatDoNotFitInMemory)
{
    EXPECT_GT(estimated_memory_bytes(250), std::uint64_t(1) << 30);
    EXPECT_LT(estimated_memory_bytes(250), std::uint64_t(2) << 30);
    EXPECT_EQ(parse({"--grid", "2000"}, plenty).what, parsed_command_line::action::error);
    EXPECT_EQ(parse({"--grid", "500"}, plenty).what, parsed_command_line::action::run);
    // The check above puts the estimate for 250 over 1 GiB, so exactly 1 GiB must be too little.
    EXPECT_EQ(parse({"--grid", "250"}, std::uint64_t(1) << 30).what, parsed_command_line::action::error);
    EXPECT_GT(physical_memory_bytes(), 0u);
}

} // namespace
