#include "turnpike.h"

#include <cmath>

#include "domain.h"
#include "expression.h"
#include "map.h"

namespace {

domain box_of(const char* name, double lower, double upper)
{
    domain box;
    box[name] = interval(lower, upper);
    return box;
}

} // namespace

std::unique_ptr<vinter> make_turnpike(int n, double control_upper, double state_upper)
{
    Map dynamics;
    dynamics.set_component("x", expression("1+x*(1-u)"));
    auto problem =
        std::make_unique<vinter>(dynamics, expression("x + u"), expression("0"), box_of("t", 0.0, 2.0),
                                 box_of("x", 0.0, state_upper), box_of("u", 0.0, control_upper), box_of("x", 0.0, 0.0));
    problem->construit_mesh(n);
    problem->construit_cout();
    return problem;
}

std::vector<turnpike_step> turnpike_schedule()
{
    std::vector<turnpike_step> steps = {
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

void append_turnpike_rows(vinter& problem)
{
    for (const turnpike_step& step : turnpike_schedule()) step.append(problem);
}

double turnpike_optimal_cost() { return 9.0 - 8.0 * std::log(2.0); }

control_problem turnpike_control_problem()
{
    control_problem P;
    P.name = "turnpike";
    P.dynamics = expression("1+x*(1-u)");
    P.running_cost = expression("x+u"); // written without blanks, which the scanner would echo
    P.terminal_cost = expression("0");
    P.state_bounds = interval(0.0, 7.0);
    P.control_bounds = interval(0.0, 3.0);
    P.horizon = 2.0;
    P.initial_state = interval(0.0);
    P.terminal_bounds = P.state_bounds;
    P.known_optimal_cost = turnpike_optimal_cost();
    return P;
}
