#include "occlp/grid/grid_relaxation.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "occlp/interval/domain.h"
#include "occlp/ode/map.h"

namespace occlp {

namespace {

domain box_of(const char* name, const interval& bounds)
{
    domain box;
    box[name] = bounds;
    return box;
}

// True when every constant of the expression reads back from its rendering
// as the same constant: the same double, no decimal between doubles.
bool renders_exactly(const expression& e)
{
    for (const Node& node : e.arbre)
        if (node.type == 'r' &&
            (node.inexact || std::strtod(constant_text(node.valeur).c_str(), nullptr) != node.valeur))
            return false;
    return true;
}

} // namespace

std::unique_ptr<vinter> make_grid_relaxation(const control_problem& P, int n)
{
    P.require_basic_form("grid method");
    const state_variable& x = P.only_state("the grid method");
    if (x.name != "x" || P.control != "u")
        throw std::invalid_argument("the grid method reads the state as x and the control as u, not " + x.name +
                                    " and " + P.control + " (the adaptive method takes any names)");
    Map dynamics;
    dynamics.set_component("x", x.dynamics);
    auto problem = std::make_unique<vinter>(dynamics, P.running_cost, P.terminal_cost,
                                            box_of("t", interval(0.0, P.horizon_enclosure().sup())), box_of("x", x.bounds),
                                            box_of("u", P.control_bounds), box_of("x", x.initial));
    problem->terminal_box = box_of("x", x.terminal);
    problem->horizon = P.horizon_enclosure();
    // Joined as texts, the operators re-read the field's constants from
    // their six-digit rendering: exact for the example's, not for all.
    problem->exact_operators = !renders_exactly(x.dynamics);
    problem->construit_mesh(n);
    problem->construit_cout();
    return problem;
}

std::vector<grid_step> grid_schedule()
{
    std::vector<grid_step> steps = {
        {"time rows", [](vinter& p) { p.contraintes_temporelles(); }},
        {"monomial pair 1", [](vinter& p) { p.contrainte("1", "0"); }},
    };
    // The pairs of construit_contraintes(1, 6), one step each.
    for (int k = 1; k <= 5; ++k) {
        const std::string phi = "x^" + std::to_string(k);
        steps.push_back({"monomial pair " + phi, [phi](vinter& p) { p.contrainte(phi, phi); }});
    }
    for (const auto& [parts, shifts] : {std::pair{1, 30}, std::pair{6, 25}, std::pair{11, 20}})
        steps.push_back(
            {"Hermite family (" + std::to_string(parts) + ", " + std::to_string(shifts) + ")",
             [parts = parts, shifts = shifts](vinter& p) { p.construit_contraintes_hermites(parts, shifts); }});
    return steps;
}

void append_grid_rows(vinter& problem)
{
    for (const grid_step& step : grid_schedule()) step.append(problem);
}

} // namespace occlp
