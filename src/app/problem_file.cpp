#include "problem_file.h"

#include <stdexcept>

namespace {

// The one entry of [states] or [controls]: its name and its table.
std::pair<std::string, const toml::table*> only_entry(const toml_reader& file, const toml::table& table,
                                                     const std::string& kind)
{
    const std::vector<std::string> names = toml_reader::keys_in_file_order(table);
    if (names.empty()) file.fail(table, "[" + kind + "] names no " + kind.substr(0, kind.size() - 1));
    if (names.size() > 1) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        file.fail(table, "the relaxations take one state and one control for now, and this file has " +
                             std::to_string(names.size()) + " " + kind + " (" + list + ")");
    }
    const toml::node& entry = *table.get(names.front());
    file.check_variable_name(entry, names.front(), "a " + kind.substr(0, kind.size() - 1));
    if (!entry.is_table()) file.fail(entry, "[" + kind + "." + names.front() + "] must be a table");
    return {names.front(), entry.as_table()};
}

solve_settings read_solve_table(const toml_reader& file, const toml::table& solve)
{
    file.refuse_unknown_keys(solve, {"method", "grid", "solver", "tolerance", "max_columns"}, "solve");
    solve_settings settings;
    if (const toml::node* node = solve.get("method"))
        settings.method = file.word(*node, "method", {"grid", "adaptive"}) == "grid" ? method_kind::grid
                                                                                    : method_kind::adaptive;
    if (const toml::node* node = solve.get("grid"))
        settings.grid = static_cast<int>(file.whole(*node, "grid", smallest_grid, largest_grid));
    if (const toml::node* node = solve.get("solver"))
        settings.solver = file.word(*node, "solver", {"glpk", "clp"}) == "glpk" ? solver_kind::glpk : solver_kind::clp;
    if (const toml::node* node = solve.get("tolerance")) {
        const double tolerance = file.number(*node, "tolerance");
        if (!(tolerance > 0.0)) file.fail(*node, "tolerance must be positive");
        settings.tolerance = tolerance;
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

    const toml::node& horizon = file.required(root, "horizon", "");
    P.horizon = file.number(horizon, "horizon");
    if (!(P.horizon > 0.0)) file.fail(horizon, "horizon must be positive");

    const auto [state, state_table] = only_entry(file, file.table(root, "states", ""), "states");
    const auto [control, control_table] = only_entry(file, file.table(root, "controls", ""), "controls");
    if (state == control) file.fail(*control_table, "the state and the control need two names, not " + state);
    P.state = state;
    P.control = control;

    const std::string state_name = "states." + state;
    file.refuse_unknown_keys(*state_table, {"bounds", "initial", "terminal"}, state_name);
    P.state_bounds = file.bounds(file.required(*state_table, "bounds", state_name), "the bounds of " + state);
    P.initial_state =
        file.point_or_bounds(file.required(*state_table, "initial", state_name), "the initial state " + state);
    P.terminal_bounds = P.state_bounds;
    if (const toml::node* terminal = state_table->get("terminal"))
        P.terminal_bounds = file.point_or_bounds(*terminal, "the terminal state " + state);

    const std::string control_name = "controls." + control;
    file.refuse_unknown_keys(*control_table, {"bounds"}, control_name);
    P.control_bounds = file.bounds(file.required(*control_table, "bounds", control_name), "the bounds of " + control);

    // "t" is read as a variable so that the message can say why it is refused.
    const std::vector<std::string> running = {state, control, "t"}, terminal = {state, "t"};
    const std::string running_text = "the state " + state + ", the control " + control + " or the time t",
                      terminal_text = "the state " + state + " or the time t";
    auto time_free = [&](const toml::node& node, expression e, const std::string& what) {
        for (const Node& n : e.arbre)
            if (n.type == 'V' && n.nom == "t")
                file.fail(node, what + " reads the time t: the relaxations take problems that do not depend on time");
        return e;
    };
    const toml::table& dynamics = file.table(root, "dynamics", "");
    file.refuse_unknown_keys(dynamics, {state}, "dynamics");
    const toml::node& f = file.required(dynamics, state, "dynamics");
    P.dynamics = time_free(f, file.formula(f, "the dynamics of " + state, running, running_text), "the dynamics of " + state);
    const toml::node& l = file.required(root, "running_cost", "");
    P.running_cost = time_free(l, file.formula(l, "running_cost", running, running_text), "running_cost");
    if (const toml::node* m = root.get("terminal_cost"))
        P.terminal_cost = time_free(*m, file.formula(*m, "terminal_cost", terminal, terminal_text), "terminal_cost");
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
