/*
 * Turns a parsed TOML file into a control problem and its solve settings, or stops at the first
 * thing it cannot accept. Parameters are read first, with any overrides in place of their values,
 * because later numbers and formulas may use them. The horizon, controls and states follow; their
 * names then decide what the dynamics, costs and constraints may read. Written numbers are carried
 * as intervals around the decimal next to a nearest double, so a rounded value is not mistaken for
 * the written one. Constraints come after the boxes they are tested against, and a final
 * consistency check runs over the filled problem.
 */
#include "problem_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "occlp/interval/decimal_bounds.h"

namespace occlp {

namespace {

// The separator goes in front of a name once the list has text, so one name comes back bare and
// {"x", "y"} gives "x, y".
std::string joined(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// The entries of [states] or [controls] in file order, at least one: their
// names and tables.
std::vector<std::pair<std::string, const toml::table*>> entries(const toml_reader& file, const toml::table& table,
                                                                const std::string& kind)
{
    // The singular for the messages is the kind without its last letter, "states" to "state", so a
    // kind passed here must be a plural in s.
    const std::string one = kind.substr(0, kind.size() - 1);
    const std::vector<std::string> names = toml_reader::keys_in_file_order(table);
    // As with the other uses of fail, the code after it counts on control not coming back: the
    // lines below a check dereference or index what the check has just established.
    if (names.empty()) file.fail(table, "[" + kind + "] names no " + one);
    std::vector<std::pair<std::string, const toml::table*>> result;
    for (const std::string& name : names) {
        // The names come from this same table, so get finds an entry for each and the dereference
        // holds.
        const toml::node& entry = *table.get(name);
        file.check_variable_name(entry, name, "a " + one);
        if (!entry.is_table()) file.fail(entry, "[" + kind + "." + name + "] must be a table");
        // The pointer leads into the file's own table, so the result may be used only while the
        // reader's document is alive.
        result.push_back({name, entry.as_table()});
    }
    return result;
}

struct parameter {
    std::string name;
    expression value; // the literal that reads back as the double
};

// The [parameters] of the file in file order, each possibly overridden.
std::vector<parameter> read_parameters(const toml_reader& file, const toml::table* table,
                                       const value_overrides& overrides)
{
    // A file without [parameters] gives an empty list, and formulas then read their variables
    // alone.
    std::vector<parameter> parameters;
    if (!table) return parameters;
    for (const std::string& name : toml_reader::keys_in_file_order(*table)) {
        const toml::node& node = *table->get(name);
        file.check_variable_name(node, name, "a parameter");
        // The override key "horizon" stands for the final time, so a parameter of that name could
        // not be told apart from it.
        if (name == "horizon") file.fail(node, "a parameter cannot be named horizon, the final time's key");
        const auto override = overrides.find(name);
        // An overridden parameter does not have its value in the file read at all. Both sources
        // end as decimal text that is parsed, so an override and a written number go the same way
        // from here on.
        const std::string value = override != overrides.end() ? shortest_decimal(override->second)
                                                              : file.number_text(node, "the parameter " + name);
        parameters.push_back({name, expression::parsed(value)});
    }
    return parameters;
}

// A formula that may read the parameters, with their values in their place.
// `source` is the text to read where it is a part of the node's string.
expression formula_with_parameters(const toml_reader& file, const toml::node& node, const std::string& what,
                                   std::vector<std::string> allowed, std::string allowed_text,
                                   const std::vector<parameter>& parameters, const std::string* source = nullptr)
{
    // The parameter names join both the allowed names and the wording of the messages. They are
    // needed only while the text is parsed, since the loop below replaces them by their values.
    if (!parameters.empty()) {
        std::vector<std::string> names;
        for (const parameter& p : parameters) names.push_back(p.name);
        allowed.insert(allowed.end(), names.begin(), names.end());
        allowed_text += (names.size() == 1 ? ", or the parameter " : ", or the parameters ") + joined(names);
    }
    expression e = source ? file.formula_in(node, *source, what, allowed, allowed_text)
                          : file.formula(node, what, allowed, allowed_text);
    // The values are number literals without names of their own, so one substitution cannot bring
    // in another parameter and the order does not matter. A formula that does not mention a
    // parameter is left as it was read.
    for (const parameter& p : parameters) {
        const bool read = std::any_of(e.arbre.begin(), e.arbre.end(),
                                      [&p](const Node& n) { return n.type == 'V' && n.nom == p.name; });
        if (read) e = e.substitute(p.value, p.name);
    }
    return e;
}

// A number as the file writes it: a decimal, or a formula of the
// parameters in a string ("l", "2*l"), enclosed. `nearest` is the double
// that the searches and reports take.
struct written_number {
    interval around;
    double nearest = 0.0;
};

// Tells a plain decimal from a formula that merely starts like one. "2*l" passes the first test,
// but strtod stops at the star, so the end test refuses it; "-l" converts nothing and fails the
// same way.
bool is_decimal(const std::string& text)
{
    // The cast matters because isdigit is undefined for negative char values. Testing the first
    // character also keeps out leading white space, "inf" and "nan", which strtod would accept.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+' ||
                          text[0] == '.'))
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads hexadecimal, so "0x10" would pass as 16 without the search for x and p. A
    // decimal too large for a double comes back infinite and is refused here.
    return end == text.c_str() + text.size() && std::isfinite(value) && text.find_first_of("xXpP") == std::string::npos;
}

// The two fields come from the same text by separate routes: the enclosure keeps the written
// decimal between doubles, while strtod gives the one double to work with. For 0.1, which no
// double equals, the enclosure cannot be a single point.
written_number number_from_text(const std::string& text)
{
    const decimal_enclosure e = enclosure_of_decimal(text.c_str());
    return {interval(e.below, e.above), std::strtod(text.c_str(), nullptr)};
}

// Where a number may go: a number, or a string that is a formula of the
// parameters.
class number_reader {
public:
    // Only references are kept, so the file and the parameter list must both outlive the reader.
    number_reader(const toml_reader& file, const std::vector<parameter>& parameters)
        : file_(file), parameters_(parameters)
    {
    }

    // A TOML number goes through its text so that the decimal as written is enclosed. A string is
    // handed on with no source, which makes the whole string a formula, even one that holds just a
    // decimal.
    written_number number(const toml::node& node, const std::string& what) const
    {
        if (!node.is_string()) return number_from_text(file_.number_text(node, what));
        return number_in(node, nullptr, what);
    }

    // A number that is a part of the node's string (the budget of an
    // integral constraint): a decimal, or a formula of the parameters.
    written_number number_in(const toml::node& node, const std::string* source, const std::string& what) const
    {
        // A budget cut out of a string may be a plain decimal and is then enclosed directly as
        // text. With a null source this shortcut is skipped.
        if (source && is_decimal(*source)) return number_from_text(*source);
        // No variable is allowed here, so the parameters are the only names a number can read. The
        // wording differs because formula_with_parameters adds the list of parameters itself, and
        // only when there are some.
        const std::string allowed = parameters_.empty() ? "a parameter (the file has none)" : "a number";
        const expression e = formula_with_parameters(file_, node, what, {}, allowed, parameters_, source);
        // Every parameter has been replaced by its value, so no variable is left and an empty
        // domain is enough to evaluate the formula.
        const interval value = e.Evalue(domain());
        // An empty interval means the formula has no value, and an infinite end would leave no
        // usable midpoint or bound, so both are refused before the result is built.
        if (value.isEmpty() || !std::isfinite(value.inf()) || !std::isfinite(value.sup()))
            file_.fail(node, what + " \"" + e.chaine + "\" is not a finite number");
        return {value, value.isPoint() ? value.inf() : value.mid()};
    }

    // [lower, upper], each end a number or a formula.
    decimal_interval bounds(const toml::node& node, const std::string& what) const
    {
        // as_array gives null for anything but an array, and that test has to come before the
        // size. Callers that index the array afterwards rely on this check of exactly two
        // elements.
        const auto* pair = node.as_array();
        if (!pair || pair->size() != 2) file_.fail(node, what + " must be [lower, upper]");
        const written_number lower = number(*pair->get(0), what + "'s lower end"),
                             upper = number(*pair->get(1), what + "'s upper end");
        // The ends are compared by their nearest doubles, and equal ends pass, so [1, 1] is
        // accepted as a range of one value.
        if (lower.nearest > upper.nearest)
            file_.fail(node, what + ": the lower end " + shortest_decimal(lower.nearest) + " is above the upper end " +
                                 shortest_decimal(upper.nearest));
        // The first interval reaches outward, from the lowest reading of the lower end to the
        // highest of the upper, so it holds the whole written range. The second takes the inward
        // sides of both ends, so for ends that lie apart it stays inside that range.
        return {interval(lower.around.inf(), upper.around.sup()), interval(lower.around.sup(), upper.around.inf())};
    }

    // One number (a point) or [lower, upper].
    decimal_interval point_or_bounds(const toml::node& node, const std::string& what) const
    {
        if (node.is_array()) return bounds(node, what);
        if (!node.is_number() && !node.is_string()) file_.fail(node, what + " must be a number or [lower, upper]");
        const interval at = number(node, what).around;
        // The second interval is the part known to belong to the written value. When the decimal
        // falls between doubles no double qualifies, so it is empty rather than a copy of the
        // enclosure.
        return {at, at.isPoint() ? at : interval::EMPTY()};
    }

private:
    const toml_reader& file_;
    const std::vector<parameter>& parameters_;
};

// Every override names a key of the file.
void check_overrides(const toml_reader& file, const value_overrides& overrides)
{
    // This runs before any override is applied, so a misspelled key or an infinite value stops the
    // reading instead of being silently ignored.
    for (const auto& [key, value] : overrides) {
        if (!std::isfinite(value)) file.fail("the value of " + key + " must be a finite number");
        if (!can_override(file.root(), key))
            file.fail(key + " is not a parameter, horizon or states.NAME.initial of a state of the file");
    }
}

// An inequality as a file writes it: "LHS <= RHS" or "LHS >= RHS", one
// comparison, the sides without their surrounding white space.
struct written_inequality {
    // Both directions are stored in one order, so later code can form larger minus smaller without
    // asking which sign was written. The direction is still kept because an integral constraint
    // accepts only one of them.
    std::string smaller, larger; // smaller <= larger
    bool at_most = true;         // written with "<="
};

std::string trimmed(const std::string& text)
{
    // Only spaces and tabs count as white space. A blank text has no first character to find and
    // gives an empty string, which inequality_of then reports as a missing side.
    const std::size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

written_inequality inequality_of(const toml_reader& file, const toml::node& node, const std::string& what)
{
    const std::string text = file.text(node, what);
    // For "x <= 1" the first sign is at 2, the next character is '=', and no other sign follows
    // from 4 on. "x < 1", "x == 1" and the chained "0 <= x <= 1" each fail one of these tests.
    const std::size_t at = text.find_first_of("<>=");
    const bool one = at != std::string::npos && at + 1 < text.size() && text[at] != '=' && text[at + 1] == '=' &&
                     text.find_first_of("<>=", at + 2) == std::string::npos;
    if (!one) file.fail(node, what + " \"" + text + "\" is not an inequality: write LHS <= RHS or LHS >= RHS");
    // The sign takes two characters, and the test above made sure both exist, so at + 2 is at most
    // the length and substr stays in range even when the right side is missing.
    const std::string left = trimmed(text.substr(0, at)), right = trimmed(text.substr(at + 2));
    if (left.empty() || right.empty()) file.fail(node, what + " \"" + text + "\" lacks a side of its inequality");
    // "x >= 1" is stored with 1 as the smaller side and x as the larger.
    return text[at] == '<' ? written_inequality{left, right, true} : written_inequality{right, left, false};
}

// Whether interval arithmetic proves g < 0 at every point of the box, so
// that no point satisfies g >= 0 (an enclosure that reaches 0 or is empty
// proves nothing).
bool proved_negative(const expression& g, const domain& box)
{
    const interval value = g.Evalue(box);
    return !value.isEmpty() && value.sup() < 0.0;
}

// Each key is optional, and one that is absent leaves its field of solve_settings as constructed.
// Tests that involve several keys come after those keys have been read.
solve_settings read_solve_table(const toml_reader& file, const toml::table& solve)
{
    file.refuse_unknown_keys(solve,
                             {"method", "grid", "solver", "tolerance", "max_columns", "max_seconds", "lower_share",
                              "order", "min_order", "max_order", "pieces", "state_cells", "cell_state", "solver_threads"},
                             "solve");
    solve_settings settings;
    if (const toml::node* node = solve.get("method"))
        settings.method = method_named(file.word(*node, "method", {"grid", "adaptive", "moments", "pieces"}));
    if (const toml::node* node = solve.get("grid"))
        settings.grid = static_cast<int>(file.whole(*node, "grid", smallest_grid, largest_grid));
    if (const toml::node* node = solve.get("solver"))
        settings.solver = file.word(*node, "solver", {"glpk", "clp"}) == "glpk" ? solver_kind::glpk : solver_kind::clp;
    if (const toml::node* node = solve.get("tolerance")) {
        const double tolerance = file.number(*node, "tolerance");
        // Written as a negated comparison so that a NaN, for which every comparison is false, is
        // refused too. The tests of max_seconds and lower_share work the same way.
        if (!(tolerance > 0.0)) file.fail(*node, "tolerance must be positive");
        settings.tolerance = tolerance;
    }
    if (const toml::node* node = solve.get("max_seconds")) {
        const double seconds = file.number(*node, "max_seconds");
        if (!(seconds > 0.0)) file.fail(*node, "max_seconds must be positive");
        settings.max_seconds = seconds;
    }
    if (const toml::node* node = solve.get("lower_share")) {
        const double share = file.number(*node, "lower_share");
        if (!(share >= 0.05 && share <= 1.0)) file.fail(*node, "lower_share must be from 0.05 to 1");
        settings.lower_share = share;
    }
    // A single order sets both ends of the range, so order = 3 means from 3 to 3. Naming an end
    // beside it would overwrite one of the two further down, hence the refusal.
    if (const toml::node* node = solve.get("order")) {
        if (solve.get("min_order") || solve.get("max_order"))
            file.fail(*node, "order is one order: min_order and max_order do not go with it");
        settings.min_order = settings.max_order =
            static_cast<int>(file.whole(*node, "order", lowest_order, highest_order));
    }
    if (const toml::node* node = solve.get("min_order"))
        settings.min_order = static_cast<int>(file.whole(*node, "min_order", lowest_order, highest_order));
    if (const toml::node* node = solve.get("max_order"))
        settings.max_order = static_cast<int>(file.whole(*node, "max_order", lowest_order, highest_order));
    // Only a pair with both ends given can be compared here; a lone min_order or max_order passes.
    if (settings.min_order && settings.max_order && *settings.min_order > *settings.max_order)
        file.fail(solve, "min_order is above max_order");
    if (const toml::node* node = solve.get("pieces"))
        settings.pieces = static_cast<int>(file.whole(*node, "pieces", 1, most_pieces));
    if (const toml::node* node = solve.get("state_cells"))
        settings.state_cells = static_cast<int>(file.whole(*node, "state_cells", 1, most_state_cells));
    if (const toml::node* node = solve.get("cell_state")) {
        settings.cell_state = file.text(*node, "cell_state");
        // The name is looked up in the file's own [states] table, as this function is not given
        // the problem. A missing table gives a null pointer, which has to be tested first.
        const toml::table* states = file.root()["states"].as_table();
        if (!states || !states->get(*settings.cell_state))
            file.fail(*node, "cell_state must name a state of [states]");
    }
    if (const toml::node* node = solve.get("max_columns"))
        settings.max_columns = static_cast<int>(file.whole(*node, "max_columns", fewest_columns, most_columns));
    if (const toml::node* node = solve.get("solver_threads"))
        settings.solver_threads = static_cast<int>(file.whole(*node, "solver_threads", 1, most_solver_threads));
    return settings;
}

// A number: the final time; [earliest, latest]: a free final time. Each
// is the decimal the file writes (or its formula's value), held by the
// doubles around it.
void read_final_time(const toml_reader& file, const toml::node& horizon, const number_reader& numbers,
                     const double* override, control_problem& P)
{
    // A span whose ends count as one point is treated as a fixed final time, not as a free one.
    // For a plain number, ends is only a placeholder and is not read.
    const bool span = horizon.is_array();
    const decimal_interval ends = span ? numbers.bounds(horizon, "horizon") : decimal_interval();
    const bool free_end = span && !ends.is_point();
    // bounds has already refused an array without exactly two elements, so both elements can be
    // indexed here and on the next line.
    written_number latest = numbers.number(span ? *horizon.as_array()->get(1) : horizon, "horizon");
    const written_number earliest = free_end ? numbers.number(*horizon.as_array()->get(0), "horizon") : latest;
    // [a, b] of two decimals that no double tells apart is one final time
    // somewhere in them: every T there is proved at once.
    if (span && !free_end) latest.around = ends.around;
    // An override moves only the latest time. With horizon = [1, 3], a value of 2 leaves a final
    // time free in [1, 2], while 0.5 is refused because it lies before the earliest.
    if (override) {
        latest = number_from_text(shortest_decimal(*override));
        if (free_end && !(latest.nearest >= earliest.nearest))
            file.fail(horizon, "a latest final time of " + shortest_decimal(latest.nearest) +
                                   " is before the earliest, " + shortest_decimal(earliest.nearest));
    }
    P.horizon = latest.nearest;
    // The interval is stored only when the enclosure is wider than one double; otherwise P.horizon
    // already says everything.
    if (!latest.around.isPoint()) P.written_horizon = latest.around;
    // The test takes the lower end of the enclosure, so every reading of the written time is
    // positive and not just the nearest double. The earliest time below may be 0, but no less.
    if (!(latest.around.inf() > 0.0)) file.fail(horizon, "horizon must be positive");
    if (free_end) {
        if (!(earliest.around.inf() >= 0.0)) file.fail(horizon, "a free final time cannot begin before 0");
        P.earliest_end = earliest.nearest;
        if (!earliest.around.isPoint()) P.written_earliest_end = earliest.around;
    }
}

// horizon = "infinite": the discount RHO > 0 and no end.
void read_infinite_horizon(const toml_reader& file, const toml::table& root, const number_reader& numbers,
                           bool overridden, control_problem& P)
{
    // The caller has already required this key, so the lookup cannot come back null.
    const toml::node& horizon = *root.get("horizon");
    if (overridden) file.fail(horizon, "the horizon is infinite: a value for it has no place");
    const toml::node* discount = root.get("discount");
    if (!discount) file.fail(horizon, "an infinite horizon needs discount = RHO, a rate RHO > 0");
    const written_number rate = numbers.number(*discount, "discount");
    if (!(rate.around.inf() > 0.0)) file.fail(*discount, "discount must be positive");
    // Same convention as for points elsewhere: an inexact decimal has its enclosure outside and
    // nothing inside.
    P.discount = rate.around.isPoint() ? decimal_interval(rate.around) : decimal_interval(rate.around, interval::EMPTY());
    // Everything tied to a final time is refused here, except a terminal state, which is caught
    // where the states are read.
    if (const toml::node* m = root.get("terminal_cost"))
        file.fail(*m, "an infinite horizon has no terminal cost");
    if (const toml::node* ends = root.get("terminal_constraints"))
        file.fail(*ends, "an infinite horizon has no terminal constraints");
    if (const toml::node* budgets = root.get("integral_constraints"))
        file.fail(*budgets, "an infinite horizon takes no integral constraints");
    P.horizon = 1.0; // unused
}

// The names a formula may read, and their words for the messages.
struct variable_texts {
    std::vector<std::string> running;
    std::string running_text;
    std::vector<std::string> terminal;
    std::string terminal_text;
};

// The box where a constraint must hold somewhere: the states' bounds (the
// terminal box at the end), the controls' bounds, and t over [0, T] (the
// final times at the end).
domain box_of(const control_problem& P, bool at_the_end)
{
    // Reads the horizon, states and controls out of P, so all three must be filled before it is
    // called.
    domain box;
    const interval latest = P.horizon_enclosure();
    // Along the path, t runs from 0 to the latest possible end even when the final time is free.
    // At the end it covers all admissible final times, so [1, 3] gives a hull from the earliest to
    // the latest.
    box[time_variable] = !at_the_end ? interval(0.0, latest.sup())
                         : P.earliest_end ? hull(P.earliest_end_enclosure(), latest)
                                          : latest;
    for (const state_variable& x : P.states) box[x.name] = at_the_end ? x.terminal : x.bounds;
    // Terminal formulas are not allowed to read controls, so the box at the end has no entry for
    // them.
    if (!at_the_end)
        for (const control_variable& u : P.controls()) box[u.name] = u.bounds;
    return box;
}

// g >= 0 from "LHS <= RHS" (RHS - LHS) or "LHS >= RHS" (LHS - RHS), each
// side read as a formula.
inequality_constraint inequality_constraint_of(const toml_reader& file, const toml::node& node,
                                               const std::string& name, const std::string& what,
                                               const std::vector<std::string>& allowed,
                                               const std::string& allowed_text,
                                               const std::vector<parameter>& parameters)
{
    const written_inequality sides = inequality_of(file, node, what);
    // Each side must be a formula by itself, and the results are dropped. Without this, "a)+(b <=
    // c" would slip through, since the joined text "(c)-(a)+(b)" parses although the left side
    // does not.
    for (const std::string* side : {&sides.smaller, &sides.larger})
        formula_with_parameters(file, node, what, allowed, allowed_text, parameters, side);
    // The parentheses keep each side whole: "a-b <= c" becomes "(c)-(a-b)", where plain joining
    // would give c-a-b.
    const std::string difference = "(" + sides.larger + ")-(" + sides.smaller + ")";
    return {name, file.text(node, what),
            formula_with_parameters(file, node, what, allowed, allowed_text, parameters, &difference)};
}

// [constraints], [terminal_constraints] and [integral_constraints]: each
// NAME = "..." in file order; one that no point of its box satisfies is
// refused, where interval arithmetic proves it.
void read_constraints(const toml_reader& file, const toml::table& root, const number_reader& numbers,
                      const std::vector<parameter>& parameters, const variable_texts& over, control_problem& P)
{
    // A missing table simply adds no constraints. The reader passed in receives the node first and
    // the name second, after the name has been checked.
    const auto each = [&file, &root](const std::string& table_name, const auto& read) {
        const toml::table* table = file.optional_table(root, table_name);
        if (!table) return;
        for (const std::string& name : toml_reader::keys_in_file_order(*table)) {
            const toml::node& node = *table->get(name);
            file.check_variable_name(node, name, "a constraint");
            read(node, name);
        }
    };
    // With an infinite horizon P.horizon holds a placeholder of 1, so the box would cover only t
    // in [0, 1]. A constraint failing there proves nothing about later times, so the test is
    // skipped.
    const bool time_free = !P.infinite_horizon();
    each("constraints", [&](const toml::node& node, const std::string& name) {
        P.path_constraints.push_back(inequality_constraint_of(file, node, name, "the constraint " + name, over.running,
                                                              over.running_text, parameters));
        // The constraint is already in the list when it is tested, so back() is the one just read.
        if (time_free && proved_negative(P.path_constraints.back().at_least_zero, box_of(P, false)))
            file.fail(node, "the constraint " + name + " \"" + P.path_constraints.back().written +
                                "\" holds at no point of the boxes");
    });
    each("terminal_constraints", [&](const toml::node& node, const std::string& name) {
        P.terminal_constraints.push_back(inequality_constraint_of(file, node, name, "the terminal constraint " + name,
                                                                  over.terminal, over.terminal_text, parameters));
        if (proved_negative(P.terminal_constraints.back().at_least_zero, box_of(P, true)))
            file.fail(node, "the terminal constraint " + name + " \"" + P.terminal_constraints.back().written +
                                "\" holds at no point of the terminal box");
    });
    each("integral_constraints", [&](const toml::node& node, const std::string& name) {
        const std::string what = "the integral constraint " + name;
        const written_inequality sides = inequality_of(file, node, what);
        if (!sides.at_most) file.fail(node, what + " must read EXPR <= NUMBER, a budget on the integral of EXPR");
        // The left side is the integrand and may read the states, controls and time; the right
        // side is the budget, which may read only parameters.
        integral_constraint h{name, file.text(node, what),
                              formula_with_parameters(file, node, what, over.running, over.running_text, parameters,
                                                      &sides.smaller),
                              {}};
        const written_number budget = numbers.number_in(node, &sides.larger, what + "'s budget");
        h.budget = budget.around.isPoint() ? decimal_interval(budget.around)
                                           : decimal_interval(budget.around, interval::EMPTY());
        // The integral is at least the shortest horizon times the least
        // integrand, where that is positive (the longest where negative).
        const interval least = h.integrand.Evalue(box_of(P, false));
        const interval shortest = P.earliest_end ? P.earliest_end_enclosure() : P.horizon_enclosure();
        const interval longest = P.horizon_enclosure();
        const interval floor = least.isEmpty() ? interval::EMPTY()
                               : least.inf() >= 0.0 ? shortest * interval(least.inf())
                                                    : longest * interval(least.inf());
        // The budget's upper end is used, so the constraint is refused only when even its largest
        // reading lies below the bound. Equality is allowed, and an empty enclosure proves
        // nothing.
        if (!floor.isEmpty() && floor.inf() > budget.around.sup())
            file.fail(node, what + " \"" + h.written + "\" holds for no control: the integral is at least " +
                                shortest_decimal(floor.inf()));
        P.integral_constraints.push_back(std::move(h));
    });
}

} // namespace

// "horizon" is accepted without a look at the file; an infinite horizon refuses the value later,
// when it is read.
bool can_override(const toml::table& root, const std::string& key)
{
    if (key == "horizon") return true;
    if (const toml::table* parameters = root["parameters"].as_table())
        if (parameters->get(key)) return true;
    const std::string prefix = "states.", suffix = ".initial";
    // The length test leaves room for at least one character of name and keeps prefix and suffix
    // from sharing a dot: "states.initial" has 14 characters, not more than 7 + 8, and is refused
    // though both ends match.
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const toml::table* states = root["states"].as_table();
    // For "states.x.initial", 16 characters less 7 and 8 leave one, so the name looked up is "x".
    return states && states->get(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size()));
}

problem_file read_problem_file(const toml_reader& file, const value_overrides& overrides)
{
    const toml::table& root = file.root();
    // Must come before the check for unknown keys, which would otherwise stop at field with a less
    // helpful message.
    if (!root.get("dynamics") && root.get("field"))
        file.fail("a problem file needs [dynamics]; [field] makes it an integration file (occlp integrate)");
    file.refuse_unknown_keys(root,
                             {"name", "horizon", "running_cost", "terminal_cost", "known_optimal_cost", "dynamics",
                              "states", "controls", "parameters", "solve", "sweep", "discount", "constraints",
                              "terminal_constraints", "integral_constraints"},
                             "");
    problem_file result;
    control_problem& P = result.problem;
    P.name = file.file_name(file.required(root, "name", ""), "name");

    // A number: the final time; [earliest, latest]: a free final time.
    const toml::table& states_table = file.table(root, "states", "");
    const toml::table* parameters_table = file.optional_table(root, "parameters");
    check_overrides(file, overrides);
    // Gives null when there is no override, so that a value of 0 remains distinct from none. The
    // pointer leads into the caller's overrides.
    const auto override_of = [&overrides](const std::string& key) -> const double* {
        const auto found = overrides.find(key);
        return found == overrides.end() ? nullptr : &found->second;
    };

    // Numbers may be formulas of the parameters.
    const std::vector<parameter> parameters = read_parameters(file, parameters_table, overrides);
    const number_reader numbers(file, parameters);

    // A number: the final time; [earliest, latest]: a free final time.
    // Each is the decimal the file writes (or its formula's value), held by
    // the doubles around it.
    const toml::node& horizon = file.required(root, "horizon", "");
    // This has to be settled before the horizon is read as a number, because any other string
    // there is taken as a formula of the parameters. The type test guards the dereference of the
    // optional value.
    const bool infinite = horizon.is_string() && *horizon.value<std::string>() == "infinite";
    if (infinite) {
        read_infinite_horizon(file, root, numbers, override_of("horizon") != nullptr, P);
    } else {
        if (const toml::node* discount = root.get("discount"))
            file.fail(*discount, "a discount goes with horizon = \"infinite\"");
        read_final_time(file, horizon, numbers, override_of("horizon"), P);
    }

    const auto states = entries(file, states_table, "states");
    const toml::table& controls_table = file.table(root, "controls", "");
    const auto controls = entries(file, controls_table, "controls");
    std::vector<std::string> control_names;
    for (const auto& [control, control_table] : controls) {
        // States and controls are read by bare name in the same formulas, so a shared name would
        // be ambiguous.
        for (const auto& entry : states)
            if (entry.first == control)
                file.fail(*control_table, "the state and the control need two names, not " + control);
        const std::string table_name = "controls." + control;
        file.refuse_unknown_keys(*control_table, {"bounds"}, table_name);
        const decimal_interval bounds =
            numbers.bounds(file.required(*control_table, "bounds", table_name), "the bounds of " + control);
        // The first control in the file has fields of its own in P and the others go to
        // more_controls, so their order in the file is kept.
        if (control_names.empty()) {
            P.control = control;
            P.control_bounds = bounds;
        } else {
            P.more_controls.push_back({control, bounds});
        }
        control_names.push_back(control);
    }
    for (const auto& [state, state_table] : states) {
        const std::string table_name = "states." + state;
        file.refuse_unknown_keys(*state_table, {"bounds", "initial", "terminal"}, table_name);
        state_variable x;
        x.name = state;
        x.bounds = numbers.bounds(file.required(*state_table, "bounds", table_name), "the bounds of " + state);
        x.initial =
            numbers.point_or_bounds(file.required(*state_table, "initial", table_name), "the initial state " + state);
        // The override replaces the initial value only after the file's own has been read, so the
        // key must still be present and valid. A range written there becomes a single point.
        if (const double* start = override_of(table_name + ".initial")) {
            const std::string text = shortest_decimal(*start);
            x.initial = decimal_interval::of_decimals(text.c_str(), text.c_str());
        }
        // A state without a terminal entry may end anywhere in its bounds, which is also what the
        // terminal box then uses.
        x.terminal = x.bounds;
        const toml::node* terminal = state_table->get("terminal");
        if (terminal && infinite) file.fail(*terminal, "an infinite horizon has no terminal state");
        if (terminal)
            x.terminal = numbers.point_or_bounds(*terminal, "the terminal state " + state);
        P.states.push_back(x);
    }

    std::vector<std::string> state_names;
    for (const state_variable& x : P.states) state_names.push_back(x.name);
    std::vector<std::string> running = state_names, terminal = state_names;
    // Running formulas may read states, controls and t; terminal ones leave out the controls. Both
    // lists must be complete before the parameter names are compared with them.
    running.insert(running.end(), control_names.begin(), control_names.end());
    running.push_back(time_variable);
    terminal.push_back(time_variable);
    const std::string of_states = (P.states.size() == 1 ? "the state " : "the states ") + joined(state_names);
    const std::string of_controls =
        (control_names.size() == 1 ? "the control " : "the controls ") + joined(control_names);
    const std::string running_text = of_states + ", " + of_controls + " or the time t",
                      terminal_text = of_states + " or the time t";
    // Must precede the formulas below: a parameter named like a variable would have its value put
    // in place of that variable wherever it occurs.
    for (const parameter& p : parameters) {
        const bool taken = std::find(running.begin(), running.end(), p.name) != running.end();
        if (taken) file.fail(*parameters_table->get(p.name), "the parameter " + p.name + " has the name of a variable");
    }
    const toml::table& dynamics = file.table(root, "dynamics", "");
    // Unknown keys are refused against the state names and the loop requires each state's entry,
    // so [dynamics] and [states] must name the same set.
    file.refuse_unknown_keys(dynamics, state_names, "dynamics");
    for (state_variable& x : P.states) {
        const toml::node& f = file.required(dynamics, x.name, "dynamics");
        x.dynamics = formula_with_parameters(file, f, "the dynamics of " + x.name, running, running_text, parameters);
    }
    const toml::node& l = file.required(root, "running_cost", "");
    P.running_cost = formula_with_parameters(file, l, "running_cost", running, running_text, parameters);
    if (const toml::node* m = root.get("terminal_cost"))
        P.terminal_cost = formula_with_parameters(file, *m, "terminal_cost", terminal, terminal_text, parameters);
    else
        P.terminal_cost = expression::parsed("0");
    const variable_texts over{running, running_text, terminal, terminal_text};
    // Comes after the horizon, states and controls because the tests of constraints build their
    // boxes from them.
    read_constraints(file, root, numbers, parameters, over, P);
    if (const toml::node* known = root.get("known_optimal_cost"))
        P.known_optimal_cost = file.number(*known, "known_optimal_cost");

    if (const toml::table* solve = file.optional_table(root, "solve")) result.solve = read_solve_table(file, *solve);
    // The problem's own check knows nothing of the file, so its exception is turned into a failure
    // reported through the reader.
    try {
        P.check();
    } catch (const std::invalid_argument& error) {
        file.fail(error.what());
    }
    return result;
}

// The reader is a temporary that lives until the inner call returns, which covers the node
// pointers used while reading.
problem_file read_problem_file(const std::string& path) { return read_problem_file(toml_reader::from_file(path)); }

} // namespace occlp
