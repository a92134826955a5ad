/*
 * Reads TOML texts as control problems and as integration problems, and checks the data that come
 * out or the message of the file_error thrown. Inputs are mainly built from two small good texts:
 * edited() exchanges a line, and read_problem or read_integration parses the result under the name
 * p.toml or i.toml, which then opens the message. The places expected in messages, such as 2:11,
 * are lines and columns of the edited text, so they depend on the layout of the good texts.
 * Further tests read paths on disk. Numbers are often compared through intervals, since a decimal
 * such as 0.1 lies between two doubles.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration_file.h"
#include "occlp/interval/decimal_bounds.h"
#include "command_support.h"
#include "problem_file.h"
#include "test_support.h"
#include "occlp/grid/turnpike.h"

using namespace occlp;

namespace {

const std::string good_problem = R"(name = "p"
horizon = 1.0
running_cost = "u^2"
[dynamics]
x = "u"
[states.x]
bounds = [-1.0, 2.0]
initial = 1.0
terminal = 0.0
[controls.u]
bounds = [-2.0, 2.0]
)";

const std::string good_integration = R"(name = "rotation"
[field]
x = "y"
y = "-x"
[initial]
x = [0.9, 1.0]
y = 0.0
[integrate]
time = 2.0
steps = 4
)";

// The text with one line replaced (a line that is not there: appended).
std::string edited(const std::string& text, const std::string& line, const std::string& replacement)
{
    // The newline in the search keeps a line from matching the start of a longer one: "horizon =
    // 1.0" does not match "horizon = 1.05". The first match is the one replaced, which matters
    // when an earlier edit has made two equal lines.
    const std::size_t at = text.find(line + "\n");
    // The line must be spelled exactly as in the text, blanks included, or the replacement lands
    // at the end, inside whatever table comes last. Callers that want the end pass "@", which is
    // no line of the good texts.
    if (at == std::string::npos) return text + replacement + "\n";
    // The old newline is skipped with the line (size + 1), and an empty replacement adds none
    // back, so a removed line leaves no blank one and the lines after it move up by one. A
    // replacement of two lines moves them down by one.
    return text.substr(0, at) + replacement + (replacement.empty() ? "" : "\n") + text.substr(at + line.size() + 1);
}

// The second argument of from_text is the name that messages begin with; no file p.toml is opened.
problem_file read_problem(const std::string& text) { return read_problem_file(toml_reader::from_text(text, "p.toml")); }
integration_problem read_integration(const std::string& text)
{
    return read_integration_file(toml_reader::from_text(text, "i.toml"));
}

// What a file says, read back as the program's data.
TEST(ProblemFile, ReadsTheExampleAsTheBuiltInProblem)
{
    // The example file and turnpike_control_problem() describe one problem in two places, and this
    // test holds them together: a change of horizon, dynamics, bounds or initial state in one
    // needs the same change in the other.
    const problem_file read = read_problem_file(std::string(OCCLP_EXAMPLES) + "/turnpike.toml");
    const control_problem& P = read.problem;
    const control_problem example = turnpike_control_problem();
    EXPECT_EQ(P.name, "turnpike");
    EXPECT_EQ(P.horizon, example.horizon);
    EXPECT_EQ(P.states[0].dynamics.chaine, example.states[0].dynamics.chaine);
    EXPECT_EQ(P.running_cost.chaine, "x+u"); // no blank for the scanner to copy
    EXPECT_EQ(P.terminal_cost.chaine, "0");
    EXPECT_EQ(P.states[0].bounds, example.states[0].bounds);
    EXPECT_EQ(P.control_bounds, example.control_bounds);
    EXPECT_EQ(P.states[0].initial, example.states[0].initial);
    // The expected terminal box is the whole of the state's bounds, so the end state is left free.
    EXPECT_EQ(P.states[0].terminal, example.states[0].bounds);
    EXPECT_EQ(P.known_optimal_cost, turnpike_optimal_cost());
    EXPECT_EQ(read.solve.method, method_kind::grid);
    EXPECT_EQ(read.solve.grid, 250);
    EXPECT_EQ(read.solve.solver, solver_kind::glpk);
    EXPECT_EQ(read.solve.tolerance, 1e-6);
    EXPECT_FALSE(read.solve.max_columns);
    const problem_file orders =
        read_problem(good_problem + "[solve]\nmin_order = 2\nmax_order = 5\nlower_share = 0.75\n");
    EXPECT_EQ(orders.solve.min_order, 2);
    EXPECT_EQ(orders.solve.max_order, 5);
    EXPECT_EQ(orders.solve.lower_share, 0.75);
    // A single order sets max_order. Giving both keys is refused, as a case of
    // BadInputIsRefusedWithItsPlace shows.
    EXPECT_EQ(read_problem(good_problem + "[solve]\norder = 3\n").solve.max_order, 3);
    EXPECT_FALSE(read.solve.solver_threads);
    const std::string threads = edited(good_problem, "[controls.u]", "[solve]\nsolver_threads = 3\n[controls.u]");
    EXPECT_EQ(read_problem(threads).solve.solver_threads, 3);
    const problem_file cells = read_problem(good_problem + "[solve]\nstate_cells = 4\ncell_state = \"x\"\n");
    EXPECT_EQ(cells.solve.state_cells, 4);
    EXPECT_EQ(cells.solve.cell_state, "x");

    // The initial state may be a number or a box, and the whole number 1 is taken beside the float
    // 0.5. The terminal state, untouched by this edit, comes back as the point 0.
    const problem_file box = read_problem(edited(good_problem, "initial = 1.0", "initial = [0.5, 1]"));
    EXPECT_EQ(box.problem.states[0].initial, interval(0.5, 1.0));
    EXPECT_EQ(box.problem.states[0].terminal, interval(0.0));
    // The state's name is a key of [dynamics] and part of the header [states.x]. The pattern
    // renames both at once; renaming just one would leave the tables in disagreement, which the
    // reader refuses.
    const std::string renamed = std::regex_replace(good_problem, std::regex(R"(\bx\b)"), "y");
    EXPECT_EQ(read_problem(renamed).problem.states[0].name, "y");
}

// Controls in the file's order, data that read the time, a free end time:
// read for the moment method; the others refuse them in one line.
TEST(ProblemFile, ReadsSeveralControlsTimeAndAFreeEnd)
{
    // A horizon of two numbers is a free final time: the upper end becomes horizon and the lower
    // end earliest_end, so [0.5, 2.0] gives 2.0 and 0.5.
    std::string text = edited(good_problem, "horizon = 1.0", "horizon = [0.5, 2.0]");
    text = edited(text, "x = \"u\"", "x = \"u + t * v\"");
    text += "[controls.v]\nbounds = [0.0, 1.0]\n";
    const control_problem P = read_problem(text).problem;
    EXPECT_EQ(P.horizon, 2.0);
    EXPECT_EQ(P.earliest_end, 0.5);
    ASSERT_EQ(P.controls().size(), 2u);
    EXPECT_EQ(P.controls()[1].name, "v");
    EXPECT_EQ(P.controls()[1].bounds, interval(0.0, 1.0));
    EXPECT_TRUE(P.reads_time());
    EXPECT_EQ(P.beyond_basic_form(), "2 controls (u, v), a free final time and data that read the time t");
    try {
        // The reader accepts the problem; the refusal comes later, from the method that cannot
        // take it, as an invalid_argument and not a file_error. The method's name is passed in and
        // opens the message, whose last part repeats the list given by beyond_basic_form().
        P.require_basic_form("adaptive method");
        ADD_FAILURE() << "the adaptive method took it";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  "the adaptive method takes one control, a fixed final time and data that do not read the time t, "
                  "and this problem has 2 controls (u, v), a free final time and data that read the time t "
                  "(--method moments takes it)");
    }
    EXPECT_EQ(read_problem(good_problem).problem.beyond_basic_form(), "");
}

// An inequality is stored as one expression that must be at least zero: "u + x/6 <= l" becomes l
// minus the left side, and "x >= -l" becomes x + l, which at x = 0.5 with l = 0.5 is 1. An
// integral constraint instead keeps its integrand and its budget apart, so u^2 at u = 1 evaluates
// to 1 whatever the budget is.
TEST(ProblemFile, ReadsConstraintsAsAtLeastZeroAndAnInfiniteHorizon)
{
    std::string text = good_problem + "[parameters]\nl = 0.5\n[constraints]\nmixed = \"u + x/6 <= l\"\n"
                                      "[terminal_constraints]\nnear = \"x >= -l\"\n"
                                      "[integral_constraints]\nenergy = \"u^2 <= 0.1\"\n";
    const control_problem P = read_problem(text).problem;
    ASSERT_EQ(P.path_constraints.size(), 1u);
    ASSERT_EQ(P.terminal_constraints.size(), 1u);
    ASSERT_EQ(P.integral_constraints.size(), 1u);
    EXPECT_EQ(P.path_constraints[0].written, "u + x/6 <= l");
    domain at;
    at["u"] = interval(1.0);
    at["x"] = interval(-3.0);
    EXPECT_EQ(P.path_constraints[0].at_least_zero.Evalue(at), interval(0.0)); // 0.5 - (1 - 1/2)
    domain end;
    end["x"] = interval(0.5);
    EXPECT_EQ(P.terminal_constraints[0].at_least_zero.Evalue(end), interval(1.0));
    EXPECT_EQ(P.integral_constraints[0].integrand.Evalue(at), interval(1.0));
    // The budget 0.1 is a single decimal, so is_point() holds although around has two different
    // ends, the doubles on either side of 0.1. Being a point is a property of what was written,
    // not of the width of the interval.
    const decimal_interval budget = P.integral_constraints[0].budget;
    EXPECT_TRUE(budget.is_point());
    EXPECT_EQ(budget.around, interval(enclosure_of_decimal("0.1").below, enclosure_of_decimal("0.1").above));
    EXPECT_EQ(P.beyond_basic_form(), "the constraint mixed, the terminal constraint near and the integral "
                                     "constraint energy");

    // An infinite horizon needs a discount and refuses a terminal state, so the terminal line has
    // to go in the same edit. Leaving it in would end the reading with an error about the terminal
    // state.
    text = edited(edited(good_problem, "terminal = 0.0", ""), "horizon = 1.0", "horizon = \"infinite\"\ndiscount = 0.5");
    const control_problem Q = read_problem(text).problem;
    ASSERT_TRUE(Q.infinite_horizon());
    EXPECT_EQ(Q.discount->around, interval(0.5));
    EXPECT_EQ(Q.beyond_basic_form(), "an infinite horizon");
    try {
        read_problem(edited(text, "running_cost = \"u^2\"", "running_cost = \"u^2 + t\""));
        ADD_FAILURE() << "an infinite horizon took a cost that reads t";
    } catch (const file_error& error) {
        // rfind with position 0 can match nowhere but at the start, so a result of 0 means that
        // the message begins with this text. What follows it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("p.toml: on an infinite horizon the data and constraints may not "
                                                  "read the time t", 0),
                  0u);
    }
}

TEST(IntegrationFile, KeepsTheStatesInTheFilesOrder)
{
    // Two edits and an insertion swap the field's lines. The first turns x = "y" into a second y =
    // "-x", so the field reads y, y; the next removes the first of these; the last puts x = "y"
    // before [initial], which leaves y, x. The [initial] table still lists x before y, so the
    // expected order can come only from [field].
    const std::string reversed = edited(edited(good_integration, "x = \"y\"", "y = \"-x\""), "y = \"-x\"", "");
    const integration_problem read = read_integration(edited(reversed, "[initial]", "x = \"y\"\n[initial]"));
    EXPECT_EQ(read.states, (std::vector<std::string>{"y", "x"}));
    // 0.9 is no double: the box holds it.
    EXPECT_EQ(read.initial.at_or_zero("x"), interval(enclosure_of_decimal("0.9").below, 1.0));
    EXPECT_EQ(read.initial.at_or_zero("y"), interval(0.0));
    EXPECT_EQ(read.time, 2.0);
    EXPECT_EQ(read.steps, 4);
    // The text gives neither order nor method: 20 and taylor are the reader's defaults.
    EXPECT_EQ(read.order, 20);
    EXPECT_EQ(read.method, integration_method::taylor);
}

struct bad_file {
    std::string line, replacement; // the edit of the good file
    std::string message;           // the message, from the file's name on
};

// Each edit of the good file read: the message must begin as the case says
// (no message at all for an empty one), on one line.
template <class Read>
void expect_refusals(const std::string& good, const std::vector<bad_file>& cases, Read read)
{
    // A text that is accepted leaves message empty, so a case that expects a refusal then fails on
    // the comparison, and a case that expects none fails on whatever message came. An exception of
    // another type is not caught here and fails the test that called. EXPECT, not ASSERT, lets the
    // remaining cases run after a failure.
    for (const bad_file& c : cases) {
        const std::string text = edited(good, c.line, c.replacement);
        std::string message;
        try {
            read(text);
        } catch (const file_error& error) {
            message = error.what();
        }
        if (c.message.empty())
            EXPECT_EQ(message, "") << "for:\n" << text;
        else
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << "got: " << message << "\nfor:\n" << text;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// Every kind of bad input: one message that names the file, and the line and
// column where there is one.
// Parameters are constants of the formulas; a sweep's overrides replace
// them, the horizon and a state's start. A parameter of 0.1 is enclosed as
// the decimal 0.1, which holds the double it reads as.
// Each number is the decimal written: the doubles around it for the
// relaxations, those inside it for a proved control; a point that no double
// is has nothing inside. A parameter keeps all its digits, an override is
// the shortest decimal of its double.
TEST(ProblemFile, NumbersAreTheDecimalsWritten)
{
    // The edits choose decimals that no double equals: 0.1, -0.3, 1.7 and 1.1. The terminal state
    // stays 0.0, which a double holds exactly, for contrast.
    std::string text = edited(good_problem, "horizon = 1.0", "horizon = 0.1");
    text = edited(text, "bounds = [-1.0, 2.0]", "bounds = [-0.3, 1.7]");
    text = edited(text, "initial = 1.0", "initial = 1.1");
    text = edited(text, "running_cost = \"u^2\"", "running_cost = \"u^2 + a\"");
    // Just above the double nearest to 0.1, where 0.1 itself is below it.
    text += "[parameters]\na = 0.1000000000000000055512\n";
    const control_problem P = read_problem(text).problem;
    const decimal_enclosure tenth = enclosure_of_decimal("0.1");
    EXPECT_EQ(P.horizon, 0.1);
    ASSERT_TRUE(P.written_horizon);
    EXPECT_EQ(*P.written_horizon, interval(tenth.below, tenth.above));
    const decimal_interval& X = P.states[0].bounds;
    // around is rounded outwards and inside inwards. At the lower end -0.3, around starts at the
    // double below it and inside at the double above; at the upper end 1.7 the roles are reversed.
    // Exchanging the two would let a relaxation lose admissible states or let a control use states
    // outside the bounds.
    EXPECT_EQ(X.around, interval(enclosure_of_decimal("-0.3").below, enclosure_of_decimal("1.7").above));
    EXPECT_EQ(X.inside, interval(enclosure_of_decimal("-0.3").above, enclosure_of_decimal("1.7").below));
    EXPECT_TRUE(P.states[0].initial.is_point());
    // 1.1 lies strictly between two neighbouring doubles, so no double is inside the point and the
    // inner interval is empty. Code that reads inside must allow for that even where the written
    // value is a valid one.
    EXPECT_TRUE(P.states[0].initial.inside.isEmpty());
    EXPECT_TRUE(P.states[0].terminal.exact());
    domain box;
    // With u at 0 the cost u^2 + a is the enclosure of the parameter a alone, which lets the ends
    // of that enclosure be tested through the expression.
    box["u"] = interval(0.0);
    const interval a = P.running_cost.Evalue(box);
    EXPECT_EQ(a.inf(), 0.1); // the shortest decimal of that double, 0.1, would begin below it
    EXPECT_GT(a.sup(), 0.1);
    // An override arrives as a double but is taken as the decimal 0.3, so the horizon gets the two
    // doubles around 0.3 and not one point.
    const control_problem Q = read_problem_file(toml_reader::from_text(text, "p.toml"), {{"horizon", 0.3}}).problem;
    EXPECT_EQ(*Q.written_horizon, interval(enclosure_of_decimal("0.3").below, enclosure_of_decimal("0.3").above));
    // A double holds 1.0 exactly, so horizon says everything and written_horizon stays unset. It
    // is set above because 0.1 is no double.
    EXPECT_FALSE(read_problem(good_problem).problem.written_horizon);
    // Two decimals that no double tells apart: one final time in them both.
    const control_problem R =
        read_problem(edited(good_problem, "horizon = 1.0", "horizon = [0.1, 0.10000000000000000001]")).problem;
    // The two ends are 1e-20 apart, while doubles near 0.1 are about 1.4e-17 apart, so both ends
    // have the same neighbours. The range then becomes a fixed final time: earliest_end is unset,
    // and written_horizon covers both neighbours.
    EXPECT_FALSE(R.earliest_end);
    EXPECT_TRUE(R.written_horizon->contains(tenth.below) && R.written_horizon->contains(tenth.above));
}

// Bounds, starts, ends and horizons may be formulas of the parameters: the
// doubles around their values for the relaxations, inside for a control;
// an override of a parameter moves them all.
TEST(ProblemFile, NumbersMayBeFormulasOfTheParameters)
{
    // With l = 0.1 and T = 0.5 the formulas give the horizon 1, the bounds [-0.2, 0.1], the
    // initial state 0.05 and the terminal box [0.025, 0.1]. A formula is written as a string, and
    // it may stand for one end of a box beside a plain number, as in the bounds.
    std::string text = edited(good_problem, "horizon = 1.0", "horizon = \"2*T\"");
    text = edited(text, "bounds = [-1.0, 2.0]", "bounds = [-0.2, \"l\"]");
    text = edited(text, "initial = 1.0", "initial = \"l/2\"");
    text = edited(text, "terminal = 0.0", "terminal = [\"l/4\", \"l\"]");
    text += "[parameters]\nl = 0.1\nT = 0.5\n";
    const control_problem P = read_problem(text).problem;
    const decimal_enclosure tenth = enclosure_of_decimal("0.1");
    EXPECT_EQ(P.horizon, 1.0);
    // 2*T is exactly 1, so a formula whose value is a double leaves written_horizon unset, just as
    // the number 1.0 does.
    EXPECT_FALSE(P.written_horizon);
    const decimal_interval& X = P.states[0].bounds;
    // The upper bound l is 0.1, so it is rounded as that decimal would be: up for around, down for
    // inside.
    EXPECT_EQ(X.around.sup(), tenth.above);
    EXPECT_EQ(X.inside.sup(), tenth.below);
    EXPECT_TRUE(P.states[0].initial.is_point());
    EXPECT_TRUE(P.states[0].initial.around.contains(0.05));
    EXPECT_EQ(P.states[0].terminal.around.sup(), tenth.above);
    EXPECT_TRUE(P.states[0].terminal.around.contains(0.025));
    // Overriding l by 0.5 moves the upper bound to 0.5 and the initial state l/2 to 0.25. Both are
    // exact in binary, which is why the initial state can be compared with a single point here,
    // where l = 0.1 allowed no more than contains().
    const control_problem Q = read_problem_file(toml_reader::from_text(text, "p.toml"), {{"l", 0.5}}).problem;
    EXPECT_EQ(Q.states[0].bounds.around.sup(), 0.5);
    EXPECT_EQ(Q.states[0].initial.around, interval(0.25));
}

// The default method: the moment method in slabs of time wherever it takes
// the problem with polynomial data (constraints too), in one polynomial
// where data need proxies or the horizon is infinite.
TEST(ProblemFile, TheDefaultMethodIsTheTightestThatTakesTheProblem)
{
    const std::string costly = "running_cost = \"u^2\"";
    // The discount is required and the terminal state refused on an infinite horizon, so both
    // edits are needed for a text that reads at all.
    const std::string infinite = edited(edited(good_problem, "horizon = 1.0", "horizon = \"infinite\"\ndiscount = 0.5"),
                                        "terminal = 0.0", "");
    // The cases go from pieces through moments to adaptive. sinh(x) depends on one variable and
    // still leaves the moment method, while cos(x*u) takes the product of state and control and
    // leaves the adaptive one. The infinite horizon gets moments although its data are polynomial.
    const std::vector<std::pair<std::string, method_kind>> cases = {
        {edited(good_problem, costly, "running_cost = \"u^2 + x^2\""), method_kind::pieces},
        {good_problem + "[constraints]\nwall = \"x <= 3/2\"\n", method_kind::pieces},
        // A function of one variable: proxies.
        {edited(good_problem, costly, "running_cost = \"u^2 + sinh(x)\""), method_kind::moments},
        {infinite, method_kind::moments},
        {edited(good_problem, costly, "running_cost = \"u^2 + cos(x*u)\""), method_kind::adaptive},
    };
    for (const auto& [text, method] : cases) EXPECT_EQ(tightest_method(read_problem(text).problem), method) << text;
}

TEST(ProblemFile, ParametersAndOverrides)
{
    std::string text = edited(good_problem, "x = \"u\"", "x = \"a*x + u\"");
    text = edited(text, "running_cost = \"u^2\"", "running_cost = \"u^2 + b*x^2\"");
    text += "[parameters]\na = 0.1\nb = 2\n";
    // At x = 1 and u = 0 the dynamics a*x + u reduce to a and the cost u^2 + b*x^2 to b, so each
    // evaluation below reads one parameter back.
    domain box;
    box["x"] = interval(1.0);
    box["u"] = interval(0.0);
    const control_problem P = read_problem(text).problem;
    const interval a = P.states[0].dynamics.Evalue(box);
    EXPECT_TRUE(a.contains(0.1));
    // Doubles just below 0.125 are about 1.4e-17 apart, so the limit of 3e-17 allows an enclosure
    // two steps wide and no wider. b = 2 is exact, and its result must be a point.
    EXPECT_LT(a.sup() - a.inf(), 3e-17);
    EXPECT_EQ(P.running_cost.Evalue(box), interval(2.0));
    // A parameter is built into the expression as a constant. Were a left among the variables,
    // each box passed to Evalue would have to supply it.
    EXPECT_TRUE(P.states[0].dynamics.variables.count("a") == 0);

    // A key is a parameter's name, horizon, or states.NAME.initial. b is not overridden and must
    // keep the file's 2. The values 0.25, 3 and -0.5 are exact in binary, so the results can be
    // compared for equality.
    const value_overrides overrides{{"a", 0.25}, {"horizon", 3.0}, {"states.x.initial", -0.5}};
    const control_problem Q = read_problem_file(toml_reader::from_text(text, "p.toml"), overrides).problem;
    EXPECT_EQ(Q.states[0].dynamics.Evalue(box), interval(0.25));
    EXPECT_EQ(Q.running_cost.Evalue(box), interval(2.0));
    EXPECT_EQ(Q.horizon, 3.0);
    EXPECT_EQ(Q.states[0].initial, interval(-0.5));

    // On a free final time the horizon swept is the latest end.
    const std::string free_end = edited(text, "horizon = 1.0", "horizon = [0.5, 2.0]");
    const control_problem R = read_problem_file(toml_reader::from_text(free_end, "p.toml"), {{"horizon", 1.5}}).problem;
    EXPECT_EQ(R.earliest_end, 0.5);
    EXPECT_EQ(R.horizon, 1.5);

    // A key that names nothing in the file has no place, so its message goes straight from the
    // file's name to the key. An overridden horizon that is refused still reports 2:11, where the
    // file has its own value. The initial state 3 is a valid number but lies above the upper bound
    // 2, so the check of the whole problem refuses it.
    const std::vector<std::pair<value_overrides, std::string>> refused = {
        {{{"c", 1.0}}, "p.toml: c is not a parameter, horizon or states.NAME.initial of a state of the file"},
        {{{"states.y.initial", 1.0}}, "p.toml: states.y.initial is not a parameter"},
        {{{"states.x.terminal", 1.0}}, "p.toml: states.x.terminal is not a parameter"},
        {{{"states.x.initial", 3.0}}, "p.toml: the initial state must lie within the bounds of x"},
        {{{"horizon", 0.0}}, "p.toml:2:11: horizon must be positive"},
        {{{"a", HUGE_VAL}}, "p.toml: the value of a must be a finite number"},
    };
    for (const auto& [values, message] : refused) {
        try {
            read_problem_file(toml_reader::from_text(text, "p.toml"), values);
            ADD_FAILURE() << "took " << message;
        } catch (const file_error& error) {
            // The message is cut to the length of the expected text, so the expected texts are
            // beginnings. On a mismatch both strings are printed.
            EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message);
        }
    }
    try {
        // An override of the horizon replaces the upper end, 2, and leaves the earliest end at
        // 0.5, so 0.25 would end the range before it starts.
        read_problem_file(toml_reader::from_text(free_end, "p.toml"), {{"horizon", 0.25}});
        ADD_FAILURE() << "took a latest end before the earliest";
    } catch (const file_error& error) {
        EXPECT_STREQ(error.what(), "p.toml:2:11: a latest final time of 0.25 is before the earliest, 0.5");
    }
}

// An empty message marks an edit that must be accepted. For the constraints the reader looks for a
// point of the box that satisfies them: x >= 3 has none, since x is at most 2, but x*u >= 3 has
// the corner with 4. At the end x is 0 and t is 1, so x >= 1 is refused and x + t >= 1 accepted. A
// leading minus binds tighter than a power, so -x^2 at x = 3 would be 9; the reader refuses that
// spelling, while the binary minus in u - x ^ 2 passes.
TEST(ProblemFile, BadInputIsRefusedWithItsPlace)
{
    const std::vector<bad_file> cases = {
        {"horizon = 1.0", "horizon = = 1", "p.toml:2:11: not TOML: "},
        {"horizon = 1.0", "", "p.toml: the key \"horizon\" is missing"},
        {"horizon = 1.0", "horizon = -1.0", "p.toml:2:11: horizon must be positive"},
        {"horizon = 1.0", "horizon = 0", "p.toml:2:11: horizon must be positive"},
        {"horizon = 1.0", "horizon = nan", "p.toml:2:11: horizon must be a finite number, not nan"},
        {"horizon = 1.0", "horizon = -inf", "p.toml:2:11: horizon must be a finite number, not -inf"},
        {"horizon = 1.0", "horizon = true", "p.toml:2:11: horizon must be a number"},
        {"horizon = 1.0", "horizon = \"1/0\"", "p.toml:2:11: horizon \"1/0\" is not a finite number"},
        {"horizon = 1.0", "horizon = 1.0\nhorizn = 2", "p.toml:3:10: unknown key \"horizn\""},
        {"name = \"p\"", "name = \"../p\"", "p.toml:1:8: name names the output files"},
        {"name = \"p\"", "name = \"\"", "p.toml:1:8: name names the output files"},
        {"bounds = [-1.0, 2.0]", "bounds = [2.0, -1.0]",
         "p.toml:7:10: the bounds of x: the lower end 2 is above the upper end -1"},
        {"bounds = [-1.0, 2.0]", "bounds = [1.0]", "p.toml:7:10: the bounds of x must be [lower, upper]"},
        {"bounds = [-1.0, 2.0]", "bounds = [-1.0, inf]", "p.toml:7:17: the bounds of x's upper end must be a finite"},
        {"bounds = [-1.0, 2.0]", "bounds = [1.0, 1.0]",
         "p.toml: the bounds of the state x must be finite with lower < upper"},
        {"initial = 1.0", "initial = 5.0", "p.toml: the initial state must lie within the bounds of x"},
        {"initial = 1.0", "initial = [1.0, 0.5]", "p.toml:8:11: the initial state x: the lower end 1 is above"},
        {"initial = 1.0", "initial = true", "p.toml:8:11: the initial state x must be a number or [lower, upper]"},
        {"initial = 1.0", "initial = \"one\"",
         "p.toml:8:11: the initial state x reads \"one\", which is not a parameter (the file has none)"},
        {"bounds = [-1.0, 2.0]", "bounds = [-1.0, \"x\"]",
         "p.toml:7:17: the bounds of x's upper end reads \"x\", which is not a parameter (the file has none)"},
        {"initial = 1.0", "", "p.toml:6:1: the key \"initial\" is missing in [states.x]"},
        {"terminal = 0.0", "terminal = [-3.0, 0.0]", "p.toml: the terminal box must lie within the bounds of x"},
        {"terminal = 0.0", "final = 0.0", "p.toml:9:9: unknown key \"final\" in [states.x]"},
        {"x = \"u\"", "x = \"u+\"",
         "p.toml:5:5: the dynamics of x \"u+\": the expression ends too soon at character 2"},
        {"x = \"u\"", "x = \"u*@\"", "p.toml:5:5: the dynamics of x \"u*@\": the character '@' is not part of any"},
        {"x = \"u\"", "x = \"\"", "p.toml:5:5: the dynamics of x \"\": the expression is empty"},
        {"x = \"u\"", "x = \"u;x\"", "p.toml:5:5: the dynamics of x \"u;x\": the character ';' is not part"},
        {"x = \"u\"", "x = \"partial_x\"", "p.toml:5:5: the dynamics of x \"partial_x\" is an operator"},
        {"x = \"u\"", "x = \"1e400*u\"", "p.toml:5:5: the dynamics of x \"1e400*u\" holds a constant too large"},
        {"x = \"u\"", "x = \"u*v\"",
         "p.toml:5:5: the dynamics of x reads \"v\", which is not the state x, the control u"},
        {"horizon = 1.0", "horizon = [-1.0, 2.0]", "p.toml:2:11: a free final time cannot begin before 0"},
        {"horizon = 1.0", "horizon = [2.0, 1.0]", "p.toml:2:11: horizon: the lower end 2 is above the upper end 1"},
        {"x = \"u\"", "y = \"u\"", "p.toml:5:5: unknown key \"y\" in [dynamics]"},
        {"x = \"u\"", "x = \"u - x ^ 2\"", ""}, // a binary minus: no surprise
        {"running_cost = \"u^2\"", "running_cost = \"-x^2\"",
         "p.toml:3:16: running_cost \"-x^2\": \"-x^2\" reads as (-x)^2: write -(x^2) or (-x)^2"},
        {"running_cost = \"u^2\"", "running_cost = \"u^2 + 2*- sin(x)^2\"",
         "p.toml:3:16: running_cost \"u^2 + 2*- sin(x)^2\": \"-sin(x)^2\" reads as (-sin(x))^2: write "
         "-(sin(x)^2) or (-sin(x))^2"},
        {"x = \"u\"", "x = \"u+2^3^x\"",
         "p.toml:5:5: the dynamics of x \"u+2^3^x\": \"2^3^x\" reads as (2^3)^x: write "
         "(2^3)^x or 2^(3^x)"},
        {"running_cost = \"u^2\"", "running_cost = 2", "p.toml:3:16: running_cost must be a string"},
        {"running_cost = \"u^2\"", "", "p.toml: the key \"running_cost\" is missing"},
        {"running_cost = \"u^2\"", "running_cost = \"u^2\"\nterminal_cost = \"u\"",
         "p.toml:4:17: terminal_cost reads \"u\", which is not the state x or the time t"},
        {"[controls.u]", "[states.y]\nbounds = [0.0, 1.0]\ninitial = 0.0\n[controls.u]",
         "p.toml:4:1: the key \"y\" is missing in [dynamics]"},
        {"[controls.u]", "[controls.v]\n[controls.u]", "p.toml:10:1: the key \"bounds\" is missing in [controls.v]"},
        {"[controls.u]", "[controls.x]", "p.toml:10:1: the state and the control need two names, not x"},
        {"[controls.u]", "[controls.sin]", "p.toml:10:1: a control \"sin\" is not a variable name"},
        {"[controls.u]", "[controls.t]", "p.toml:10:1: a control cannot be named \"t\", which is time"},
        {"[controls.u]", "[controls.\"u v\"]", "p.toml:10:1: a control \"u v\" is not a variable name"},
        {"[controls.u]", "[solve]\ngrid = 1\n[controls.u]", "p.toml:11:8: grid must be from 2 to 1000000, not 1"},
        {"[controls.u]", "[solve]\nmethod = \"sdp\"\n[controls.u]",
         "p.toml:11:10: method must be \"grid\" or \"adaptive\" or \"moments\""},
        {"[controls.u]", "[solve]\ntolerance = 0.0\n[controls.u]", "p.toml:11:13: tolerance must be positive"},
        {"[controls.u]", "[solve]\norder = 0\n[controls.u]", "p.toml:11:9: order must be from 1 to 30, not 0"},
        {"[controls.u]", "[solve]\norder = 2\nmax_order = 3\n[controls.u]", "p.toml:11:9: order is one order"},
        {"[controls.u]", "[solve]\nmin_order = 4\nmax_order = 3\n[controls.u]", "p.toml:10:1: min_order is above"},
        {"[controls.u]", "[solve]\nlower_share = 1.5\n[controls.u]", "p.toml:11:15: lower_share must be from"},
        {"[controls.u]", "[solve]\nsolver = \"cplex\"\n[controls.u]",
         "p.toml:11:10: solver must be \"glpk\" or \"clp\""},
        {"[controls.u]", "[solve]\nexport = false\n[controls.u]", "p.toml:11:10: unknown key \"export\" in [solve]"},
        {"[controls.u]", "[solve]\nsolver_threads = 0\n[controls.u]",
         "p.toml:11:18: solver_threads must be from 1 to 1024, not 0"},
        {"[controls.u]", "[solve]\nstate_cells = 0\n[controls.u]",
         "p.toml:11:15: state_cells must be from 1 to 64, not 0"},
        {"[controls.u]", "[solve]\ncell_state = \"y\"\n[controls.u]",
         "p.toml:11:14: cell_state must name a state of [states]"},
        {"[dynamics]", "field = 1\n[dynamics]", "p.toml:4:9: unknown key \"field\""},
        {"name = \"p\"", "name = \"p\"\nknown_optimal_cost = nan", "p.toml:2:22: known_optimal_cost must be a finite"},
        // The file's own control characters come back escaped, on one line.
        {"name = \"p\"", "name = \"p\"\n\"a\\nb\\u0001\" = 1", "p.toml:2:16: unknown key \"a\\nb\\x01\""},
        {"horizon = 1.0", "horizon = [1.0,\n", "p.toml:4:1: not TOML: "},
        {"[controls.u]", "[parameters]\nu = 1.0\n[controls.u]",
         "p.toml:11:5: the parameter u has the name of a variable"},
        {"[controls.u]", "[parameters]\nt = 1.0\n[controls.u]", "p.toml:11:5: a parameter cannot be named \"t\""},
        {"[controls.u]", "[parameters]\nsin = 1.0\n[controls.u]", "p.toml:11:7: a parameter \"sin\" is not a variable"},
        {"[controls.u]", "[parameters]\na = \"1\"\n[controls.u]", "p.toml:11:5: the parameter a must be a number"},
        {"[controls.u]", "[parameters]\na = 1\n[controls.u]", ""},
        {"[controls.u]", "[parameters]\nhorizon = 1\n[controls.u]",
         "p.toml:11:11: a parameter cannot be named horizon"},
        {"x = \"u\"", "x = \"u*b\"",
         "p.toml:5:5: the dynamics of x reads \"b\", which is not the state x, the control u"},
        // Constraints beyond the boxes, appended ("@" is no line of the file).
        {"@", "[constraints]\nwall = \"x < 1\"", "p.toml:13:8: the constraint wall \"x < 1\" is not an inequality"},
        {"@", "[constraints]\nwall = \"0 <= x <= 1\"", "p.toml:13:8: the constraint wall \"0 <= x <= 1\" is not an"},
        {"@", "[constraints]\nwall = \"x = 1\"", "p.toml:13:8: the constraint wall \"x = 1\" is not an inequality"},
        {"@", "[constraints]\nwall = \" <= 1\"", "p.toml:13:8: the constraint wall \" <= 1\" lacks a side"},
        {"@", "[constraints]\nwall = \"x + <= 1\"", "p.toml:13:8: the constraint wall \"x +\": the expression ends"},
        {"@", "[constraints]\nwall = \"x >= 3\"", "p.toml:13:8: the constraint wall \"x >= 3\" holds at no point"},
        {"@", "[constraints]\nwall = \"x^2 + u^2 <= -1/10\"", "p.toml:13:8: the constraint wall \"x^2 + u^2 <= -1/10\""},
        {"@", "[constraints]\nwall = \"x*u >= 3\"", ""}, // at the corner x = 2, u = 2
        {"@", "[constraints]\nwall = \"x <= y\"", "p.toml:13:8: the constraint wall reads \"y\", which is not the"},
        {"@", "[constraints]\nwall = 1", "p.toml:13:8: the constraint wall must be a string"},
        {"@", "[constraints]\nwall = \"x + t <= 1\"", ""},
        {"@", "[terminal_constraints]\nend = \"u <= 1\"", "p.toml:13:7: the terminal constraint end reads \"u\""},
        {"@", "[terminal_constraints]\nend = \"x >= 1\"", "p.toml:13:7: the terminal constraint end \"x >= 1\" holds "},
        {"@", "[terminal_constraints]\nend = \"x + t >= 1\"", ""},
        {"@", "[integral_constraints]\nenergy = \"u^2 >= 1\"", "p.toml:13:10: the integral constraint energy must "},
        {"@", "[integral_constraints]\nenergy = \"u^2 <= -1\"", "p.toml:13:10: the integral constraint energy \"u^2 "},
        {"@", "[integral_constraints]\nenergy = \"u^2 <= b\"", "p.toml:13:10: the integral constraint energy's budget"},
        {"@", "[integral_constraints]\nenergy = \"u^2 <= 1.5\"", ""},
        {"horizon = 1.0", "horizon = \"infinite\"", "p.toml:2:11: an infinite horizon needs discount = RHO"},
        {"horizon = 1.0", "horizon = \"infinite\"\ndiscount = 0", "p.toml:3:12: discount must be positive"},
        {"horizon = 1.0", "horizon = \"infinite\"\ndiscount = -0.5", "p.toml:3:12: discount must be positive"},
        {"horizon = 1.0", "horizon = \"infinite\"\ndiscount = 0.5\nterminal_cost = \"x\"",
         "p.toml:4:17: an infinite horizon has no terminal cost"},
        {"horizon = 1.0", "horizon = \"infinite\"\ndiscount = 0.5", "p.toml:10:12: an infinite horizon has no terminal"},
        {"horizon = 1.0", "horizon = 1.0\ndiscount = 0.5", "p.toml:3:12: a discount goes with horizon = \"infinite\""},
    };
    expect_refusals(good_problem, cases, read_problem);
    // The unedited text must be accepted, or the refusals above could come from the base and not
    // from the edits.
    EXPECT_NO_THROW(read_problem(good_problem));
}

TEST(IntegrationFile, BadInputIsRefusedWithItsPlace)
{
    const std::vector<bad_file> cases = {
        {"time = 2.0", "time = 0.0", "i.toml:9:8: time must be positive"},
        {"time = 2.0", "time = inf", "i.toml:9:8: time must be a finite number, not inf"},
        {"time = 2.0", "", "i.toml:8:1: the key \"time\" is missing in [integrate]"},
        {"steps = 4", "steps = 0", "i.toml:10:9: steps must be from 1 to 100000, not 0"},
        {"steps = 4", "steps = 2.5", "i.toml:10:9: steps must be a whole number"},
        {"steps = 4", "order = 0", "i.toml:10:9: order must be from 1 to 40, not 0"},
        {"steps = 4", "method = \"euler\"", "i.toml:10:10: method must be \"taylor\" or \"monotone\""},
        {"y = 0.0", "", "i.toml:5:1: the key \"y\" is missing in [initial]"},
        {"y = 0.0", "y = 0.0\nz = 1.0", "i.toml:8:5: [initial] gives \"z\", which is not a state of [field]"},
        {"y = \"-x\"", "y = \"-x*z\"",
         "i.toml:4:5: the field of y reads \"z\", which is not a state (x, y) or the time t"},
        {"y = \"-x\"", "y = \"-x*t\"", ""}, // the time: read
        {"y = \"-x\"", "t = \"1\"", "i.toml:4:5: a state cannot be named \"t\", which is time"},
        {"y = \"-x\"", "y = \"-x^2\"",
         "i.toml:4:5: the field of y \"-x^2\": \"-x^2\" reads as (-x)^2: write -(x^2) or (-x)^2"},
        {"x = [0.9, 1.0]", "x = [1.0, 0.9]", "i.toml:6:5: the initial value of x: the lower end 1 is above"},
        {"[field]", "[dynamics]", "i.toml: an integration file needs [field]; [dynamics] makes it a problem file"},
        {"steps = 4", "method = \"monotone\"", "i.toml:10:10: the monotone method needs steps"},
        {"name = \"rotation\"", "name = \"a/b\"", "i.toml:1:8: name names the output files"},
    };
    expect_refusals(good_integration, cases, read_integration);
    // The monotone method takes the states x and y and no order.
    const std::string monotone = edited(good_integration, "steps = 4", "steps = 4\nmethod = \"monotone\"");
    // This text differs from the refused case in the table by keeping steps, so it shows that
    // steps is what was lacking there.
    EXPECT_NO_THROW(read_integration(monotone));
    EXPECT_THROW(read_integration(edited(monotone, "steps = 4", "steps = 4\norder = 3")), file_error);
    // The pattern renames y in [field], in the formula of x and in [initial], so the file stays
    // consistent and the state's name v is what the monotone method refuses.
    EXPECT_THROW(read_integration(std::regex_replace(monotone, std::regex(R"(\by\b)"), "v")), file_error);
}

TEST(Files, MissingOrNotAFile)
{
    // A std::string argument is a path, unlike the toml_reader that the tests above pass.
    // OCCLP_EXAMPLES is the directory of the example files, so it exists but cannot be read as a
    // file.
    EXPECT_THROW(read_problem_file(std::string("no/such/file.toml")), file_error);
    EXPECT_THROW(read_integration_file(std::string(OCCLP_EXAMPLES)), file_error);
    std::string message;
    try {
        read_problem_file(std::string("no/such/file.toml"));
    } catch (const file_error& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "no/such/file.toml: no such file");
    try {
        // /dev/zero exists and opens, but has no end, so the reader has to look at the kind of
        // file before it reads to the end.
        read_problem_file(std::string("/dev/zero"));
        ADD_FAILURE() << "a device was read";
    } catch (const file_error& error) {
        EXPECT_STREQ(error.what(), "/dev/zero: is not a regular file");
    }
    EXPECT_THROW(read_problem(std::string("name = \"\xff\"\n")), file_error); // not UTF-8

    // A file larger than any problem needs is refused before it is parsed.
    const std::string large = testing::TempDir() + "large.toml";
    {
        // The block closes the stream, and so flushes it, before the file is read.
        std::ofstream out(large);
        // The padding is a TOML comment after a good problem, so the size is the one reason to
        // refuse the file. The 2^20 characters of padding are 1 MiB by themselves, and the text
        // before them takes the file over the limit.
        out << good_problem << '#' << std::string(std::size_t(1) << 20, 'x') << '\n';
    }
    try {
        read_problem_file(large);
        ADD_FAILURE() << "a file over 1 MiB was read";
    } catch (const file_error& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 1 MiB"), std::string::npos) << error.what();
    }
    // The failures above do not leave the test, so the file is removed after a failed check too.
    std::remove(large.c_str());
}

} // namespace
