#include "problem_file.h"

#include <stdexcept>
#include <utility>
#include <vector>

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

solve_settings read_solve_table(const toml_reader& file, const toml::table& solve)
{
    file.refuse_unknown_keys(solve, {"method", "grid", "solver", "tolerance", "max_columns", "max_seconds"}, "solve");
    solve_settings settings;
    if (const toml::node* node = solve.get("method"))
        settings.method = method_named(file.word(*node, "method", {"grid", "adaptive", "moments"}));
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
    if (const toml::node* node = solve.get("max_columns"))
        settings.max_columns = static_cast<int>(file.whole(*node, "max_columns", fewest_columns, most_columns));
    return settings;
}

} // namespace

problem_file read_problem_file(const toml_reader& file)
{
    const toml::table& root = file.root();
    if (!root.get("dynamics") && root.get("field"))
        file.fail("a problem file needs [dynamics]; [field] makes it an integration file (occlp integrate)");
    file.refuse_unknown_keys(root,
                             {"name", "horizon", "running_cost", "terminal_cost", "known_optimal_cost", "dynamics",
                              "states", "controls", "solve"},
                             "");
    problem_file result;
    control_problem& P = result.problem;
    P.name = file.file_name(file.required(root, "name", ""), "name");

    // A number: the final time; [earliest, latest]: a free final time.
    const toml::node& horizon = file.required(root, "horizon", "");
    const interval final_time = file.point_or_bounds(horizon, "horizon");
    P.horizon = final_time.sup();
    if (!(P.horizon > 0.0)) file.fail(horizon, "horizon must be positive");
    if (!final_time.isPoint()) {
        if (!(final_time.inf() >= 0.0)) file.fail(horizon, "a free final time cannot begin before 0");
        P.earliest_end = final_time.inf();
    }

    const auto states = entries(file, file.table(root, "states", ""), "states");
    const toml::table& controls_table = file.table(root, "controls", "");
    const auto controls = entries(file, controls_table, "controls");
    std::vector<std::string> control_names;
    for (const auto& [control, control_table] : controls) {
        for (const auto& entry : states)
            if (entry.first == control)
                file.fail(*control_table, "the state and the control need two names, not " + control);
        const std::string table_name = "controls." + control;
        file.refuse_unknown_keys(*control_table, {"bounds"}, table_name);
        const interval bounds =
            file.bounds(file.required(*control_table, "bounds", table_name), "the bounds of " + control);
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
        x.bounds = file.bounds(file.required(*state_table, "bounds", table_name), "the bounds of " + state);
        x.initial =
            file.point_or_bounds(file.required(*state_table, "initial", table_name), "the initial state " + state);
        x.terminal = x.bounds;
        if (const toml::node* terminal = state_table->get("terminal"))
            x.terminal = file.point_or_bounds(*terminal, "the terminal state " + state);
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
    const toml::table& dynamics = file.table(root, "dynamics", "");
    file.refuse_unknown_keys(dynamics, state_names, "dynamics");
    for (state_variable& x : P.states) {
        const toml::node& f = file.required(dynamics, x.name, "dynamics");
        x.dynamics = file.formula(f, "the dynamics of " + x.name, running, running_text);
    }
    const toml::node& l = file.required(root, "running_cost", "");
    P.running_cost = file.formula(l, "running_cost", running, running_text);
    if (const toml::node* m = root.get("terminal_cost"))
        P.terminal_cost = file.formula(*m, "terminal_cost", terminal, terminal_text);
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
