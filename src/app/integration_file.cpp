/*
 * Turns an integration file into a checked problem and runs it into a list of timed boxes. The
 * reader takes the states from [field] first, since the formulas, the initial box and the method's
 * conditions are all checked against them. Integration then picks one of the field's integrators
 * from the method, the order and whether steps were given.
 */
#include "integration_file.h"

#include <algorithm>

#include "muted_output.h"

namespace occlp {

integration_problem read_integration_file(const toml_reader& file)
{
    const toml::table& root = file.root();
    // Tested before the unknown keys are refused, so that a problem file gets this hint and not a
    // complaint about its [dynamics] key.
    if (!root.get("field") && root.get("dynamics"))
        file.fail("an integration file needs [field]; [dynamics] makes it a problem file (occlp solve)");
    file.refuse_unknown_keys(root, {"name", "field", "initial", "integrate"}, "");
    integration_problem result;
    result.name = file.file_name(file.required(root, "name", ""), "name");

    const toml::table& field = file.table(root, "field", "");
    result.states = toml_reader::keys_in_file_order(field);
    if (result.states.empty()) file.fail(field, "[field] names no state");
    for (const std::string& state : result.states) file.check_variable_name(*field.get(state), state, "a state");
    // The names a formula may use: all the states, so one may refer to a state listed after it,
    // and t.
    std::vector<std::string> variables = result.states;
    variables.push_back("t");
    std::string allowed_text = "a state (";
    // Comparing addresses finds the last state: x and y give "a state (x, y) or the time t".
    for (const std::string& state : result.states) allowed_text += state + (&state == &result.states.back() ? ")" : ", ");
    allowed_text += " or the time t";
    for (const std::string& state : result.states)
        result.field.components[state] =
            file.formula(*field.get(state), "the field of " + state, variables, allowed_text);

    const toml::table& initial = file.table(root, "initial", "");
    // This loop refuses extra names and the next one requires each state, so the initial box has
    // exactly the states of [field].
    for (const auto& [key, value] : initial)
        if (std::find(result.states.begin(), result.states.end(), key.str()) == result.states.end())
            file.fail(value, "[initial] gives \"" + std::string(key.str()) + "\", which is not a state of [field]");
    for (const std::string& state : result.states)
        result.initial[state] =
            file.point_or_bounds(file.required(initial, state, "initial"), "the initial value of " + state);

    const toml::table& integrate = file.table(root, "integrate", "");
    file.refuse_unknown_keys(integrate, {"time", "steps", "order", "method"}, "integrate");
    const toml::node& time = file.required(integrate, "time", "integrate");
    result.time = file.number(time, "time");
    // Written as a negation so that NaN is refused too.
    if (!(result.time > 0.0)) file.fail(time, "time must be positive");
    if (const toml::node* steps = integrate.get("steps"))
        result.steps = static_cast<int>(file.whole(*steps, "steps", 1, 100000));
    if (const toml::node* order = integrate.get("order"))
        result.order = static_cast<int>(file.whole(*order, "order", 1, 40));
    if (const toml::node* method = integrate.get("method"))
        result.method = file.word(*method, "method", {"taylor", "monotone"}) == "taylor" ? integration_method::taylor
                                                                                          : integration_method::monotone;
    if (result.method == integration_method::monotone) {
        // Taylor is the default, so monotone can only come from the key, and the pointer is not
        // null here.
        const toml::node& method = *integrate.get("method");
        // A sorted copy accepts y before x while the states keep the file's order for the output.
        std::vector<std::string> sorted = result.states;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != std::vector<std::string>{"x", "y"})
            file.fail(method, "the monotone method integrates a planar field of the states x and y");
        if (!result.steps) file.fail(method, "the monotone method needs steps");
        if (integrate.get("order")) file.fail(*integrate.get("order"), "order is for the taylor method");
    }
    return result;
}

integration_problem read_integration_file(const std::string& path)
{
    return read_integration_file(toml_reader::from_file(path));
}

std::vector<timed_box> integrate(integration_problem& problem)
{
    // Lives until the function returns or throws, so standard output comes back either way.
    const muted_output quiet;
    vector_field& field = problem.field;
    const domain& D = problem.initial;
    const double T = problem.time;
    std::vector<timed_box> boxes;
    if (problem.steps) {
        const int N = *problem.steps;
        // Monotone is tested first because the order still holds its default of 20 then.
        const curve path = problem.method == integration_method::monotone ? field.monotone_integrate(D, T, N)
                           : problem.order == 1                           ? field.integrate(D, T, N)
                                                                          : field.lohner_integrate(D, T, N, problem.order);
        // The path's boxes carry t as a component; its lower end becomes the row's time.
        for (const domain& box : path.boxes) boxes.push_back({box.at_or_zero("t").inf(), box});
    } else {
        boxes.push_back({0.0, D});
        boxes.push_back({T, problem.order == 1 ? field.integrate(D, T) : field.lohner_integrate(D, T, problem.order)});
    }
    return boxes;
}

} // namespace occlp
