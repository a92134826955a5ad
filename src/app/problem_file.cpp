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
    const std::string one = kind.substr(0, kind.size() - 1);
    const std::vector<std::string> names = toml_reader::keys_in_file_order(table);
    if (names.empty()) file.fail(table, "[" + kind + "] names no " + one);
    std::vector<std::pair<std::string, const toml::table*>> result;
    for (const std::string& name : names) {
        const toml::node& entry = *table.get(name);
        file.check_variable_name(entry, name, "a " + one);
        if (!entry.is_table()) file.fail(entry, "[" + kind + "." + name + "] must be a table");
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
    std::vector<parameter> parameters;
    if (!table) return parameters;
    for (const std::string& name : toml_reader::keys_in_file_order(*table)) {
        const toml::node& node = *table->get(name);
        file.check_variable_name(node, name, "a parameter");
        if (name == "horizon") file.fail(node, "a parameter cannot be named horizon, the final time's key");
        const auto override = overrides.find(name);
        const std::string value = override != overrides.end() ? shortest_decimal(override->second)
                                                              : file.number_text(node, "the parameter " + name);
        parameters.push_back({name, expression::parsed(value)});
    }
    return parameters;
}

// A formula that may read the parameters, with their values in their place.
expression formula_with_parameters(const toml_reader& file, const toml::node& node, const std::string& what,
                                   std::vector<std::string> allowed, std::string allowed_text,
                                   const std::vector<parameter>& parameters)
{
    if (!parameters.empty()) {
        std::vector<std::string> names;
        for (const parameter& p : parameters) names.push_back(p.name);
        allowed.insert(allowed.end(), names.begin(), names.end());
        allowed_text += (names.size() == 1 ? ", or the parameter " : ", or the parameters ") + joined(names);
    }
    expression e = file.formula(node, what, allowed, allowed_text);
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

written_number number_from_text(const std::string& text)
{
    const decimal_enclosure e = enclosure_of_decimal(text.c_str());
    return {interval(e.below, e.above), std::strtod(text.c_str(), nullptr)};
}

// Where a number may go: a number, or a string that is a formula of the
// parameters.
class number_reader {
public:
    number_reader(const toml_reader& file, const std::vector<parameter>& parameters)
        : file_(file), parameters_(parameters)
    {
    }

    written_number number(const toml::node& node, const std::string& what) const
    {
        if (!node.is_string()) return number_from_text(file_.number_text(node, what));
        const std::string allowed = parameters_.empty() ? "a parameter (the file has none)" : "a number";
        const expression e = formula_with_parameters(file_, node, what, {}, allowed, parameters_);
        const interval value = e.Evalue(domain());
        if (value.isEmpty() || !std::isfinite(value.inf()) || !std::isfinite(value.sup()))
            file_.fail(node, what + " \"" + e.chaine + "\" is not a finite number");
        return {value, value.isPoint() ? value.inf() : value.mid()};
    }

    // [lower, upper], each end a number or a formula.
    decimal_interval bounds(const toml::node& node, const std::string& what) const
    {
        const auto* pair = node.as_array();
        if (!pair || pair->size() != 2) file_.fail(node, what + " must be [lower, upper]");
        const written_number lower = number(*pair->get(0), what + "'s lower end"),
                             upper = number(*pair->get(1), what + "'s upper end");
        if (lower.nearest > upper.nearest)
            file_.fail(node, what + ": the lower end " + shortest_decimal(lower.nearest) + " is above the upper end " +
                                 shortest_decimal(upper.nearest));
        return {interval(lower.around.inf(), upper.around.sup()), interval(lower.around.sup(), upper.around.inf())};
    }

    // One number (a point) or [lower, upper].
    decimal_interval point_or_bounds(const toml::node& node, const std::string& what) const
    {
        if (node.is_array()) return bounds(node, what);
        if (!node.is_number() && !node.is_string()) file_.fail(node, what + " must be a number or [lower, upper]");
        const interval at = number(node, what).around;
        return {at, at.isPoint() ? at : interval::EMPTY()};
    }

private:
    const toml_reader& file_;
    const std::vector<parameter>& parameters_;
};

// Every override names a key of the file.
void check_overrides(const toml_reader& file, const value_overrides& overrides)
{
    for (const auto& [key, value] : overrides) {
        if (!std::isfinite(value)) file.fail("the value of " + key + " must be a finite number");
        if (!can_override(file.root(), key))
            file.fail(key + " is not a parameter, horizon or states.NAME.initial of a state of the file");
    }
}

solve_settings read_solve_table(const toml_reader& file, const toml::table& solve)
{
    file.refuse_unknown_keys(solve,
                             {"method", "grid", "solver", "tolerance", "max_columns", "max_seconds", "lower_share",
                              "order", "min_order", "max_order", "pieces", "solver_threads"},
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
    if (settings.min_order && settings.max_order && *settings.min_order > *settings.max_order)
        file.fail(solve, "min_order is above max_order");
    if (const toml::node* node = solve.get("pieces"))
        settings.pieces = static_cast<int>(file.whole(*node, "pieces", 1, most_pieces));
    if (const toml::node* node = solve.get("max_columns"))
        settings.max_columns = static_cast<int>(file.whole(*node, "max_columns", fewest_columns, most_columns));
    if (const toml::node* node = solve.get("solver_threads"))
        settings.solver_threads = static_cast<int>(file.whole(*node, "solver_threads", 1, most_solver_threads));
    return settings;
}

} // namespace

bool can_override(const toml::table& root, const std::string& key)
{
    if (key == "horizon") return true;
    if (const toml::table* parameters = root["parameters"].as_table())
        if (parameters->get(key)) return true;
    const std::string prefix = "states.", suffix = ".initial";
    if (key.size() <= prefix.size() + suffix.size() || key.compare(0, prefix.size(), prefix) != 0 ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const toml::table* states = root["states"].as_table();
    return states && states->get(key.substr(prefix.size(), key.size() - prefix.size() - suffix.size()));
}

problem_file read_problem_file(const toml_reader& file, const value_overrides& overrides)
{
    const toml::table& root = file.root();
    if (!root.get("dynamics") && root.get("field"))
        file.fail("a problem file needs [dynamics]; [field] makes it an integration file (occlp integrate)");
    file.refuse_unknown_keys(root,
                             {"name", "horizon", "running_cost", "terminal_cost", "known_optimal_cost", "dynamics",
                              "states", "controls", "parameters", "solve", "sweep"},
                             "");
    problem_file result;
    control_problem& P = result.problem;
    P.name = file.file_name(file.required(root, "name", ""), "name");

    // A number: the final time; [earliest, latest]: a free final time.
    const toml::table& states_table = file.table(root, "states", "");
    const toml::table* parameters_table = file.optional_table(root, "parameters");
    check_overrides(file, overrides);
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
    const bool span = horizon.is_array();
    const decimal_interval ends = span ? numbers.bounds(horizon, "horizon") : decimal_interval();
    const bool free_end = span && !ends.is_point();
    written_number latest = numbers.number(span ? *horizon.as_array()->get(1) : horizon, "horizon");
    const written_number earliest = free_end ? numbers.number(*horizon.as_array()->get(0), "horizon") : latest;
    // [a, b] of two decimals that no double tells apart is one final time
    // somewhere in them: every T there is proved at once.
    if (span && !free_end) latest.around = ends.around;
    if (const double* override = override_of("horizon")) {
        latest = number_from_text(shortest_decimal(*override));
        if (free_end && !(latest.nearest >= earliest.nearest))
            file.fail(horizon, "a latest final time of " + shortest_decimal(latest.nearest) +
                                   " is before the earliest, " + shortest_decimal(earliest.nearest));
    }
    P.horizon = latest.nearest;
    if (!latest.around.isPoint()) P.written_horizon = latest.around;
    if (!(latest.around.inf() > 0.0)) file.fail(horizon, "horizon must be positive");
    if (free_end) {
        if (!(earliest.around.inf() >= 0.0)) file.fail(horizon, "a free final time cannot begin before 0");
        P.earliest_end = earliest.nearest;
        if (!earliest.around.isPoint()) P.written_earliest_end = earliest.around;
    }

    const auto states = entries(file, states_table, "states");
    const toml::table& controls_table = file.table(root, "controls", "");
    const auto controls = entries(file, controls_table, "controls");
    std::vector<std::string> control_names;
    for (const auto& [control, control_table] : controls) {
        for (const auto& entry : states)
            if (entry.first == control)
                file.fail(*control_table, "the state and the control need two names, not " + control);
        const std::string table_name = "controls." + control;
        file.refuse_unknown_keys(*control_table, {"bounds"}, table_name);
        const decimal_interval bounds =
            numbers.bounds(file.required(*control_table, "bounds", table_name), "the bounds of " + control);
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
        if (const double* start = override_of(table_name + ".initial")) {
            const std::string text = shortest_decimal(*start);
            x.initial = decimal_interval::of_decimals(text.c_str(), text.c_str());
        }
        x.terminal = x.bounds;
        if (const toml::node* terminal = state_table->get("terminal"))
            x.terminal = numbers.point_or_bounds(*terminal, "the terminal state " + state);
        P.states.push_back(x);
    }

    std::vector<std::string> state_names;
    for (const state_variable& x : P.states) state_names.push_back(x.name);
    std::vector<std::string> running = state_names, terminal = state_names;
    running.insert(running.end(), control_names.begin(), control_names.end());
    running.push_back(time_variable);
    terminal.push_back(time_variable);
    const std::string of_states = (P.states.size() == 1 ? "the state " : "the states ") + joined(state_names);
    const std::string of_controls =
        (control_names.size() == 1 ? "the control " : "the controls ") + joined(control_names);
    const std::string running_text = of_states + ", " + of_controls + " or the time t",
                      terminal_text = of_states + " or the time t";
    for (const parameter& p : parameters) {
        const bool taken = std::find(running.begin(), running.end(), p.name) != running.end();
        if (taken) file.fail(*parameters_table->get(p.name), "the parameter " + p.name + " has the name of a variable");
    }
    const toml::table& dynamics = file.table(root, "dynamics", "");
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
    if (const toml::node* known = root.get("known_optimal_cost"))
        P.known_optimal_cost = file.number(*known, "known_optimal_cost");

    if (const toml::table* solve = file.optional_table(root, "solve")) result.solve = read_solve_table(file, *solve);
    try {
        P.check();
    } catch (const std::invalid_argument& error) {
        file.fail(error.what());
    }
    return result;
}

problem_file read_problem_file(const std::string& path) { return read_problem_file(toml_reader::from_file(path)); }

} // namespace occlp
