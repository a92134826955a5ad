/*
 * Screens a control problem and throws std::invalid_argument at the first requirement that fails,
 * so a problem with several mistakes has only the first one named. The checks go from the numeric
 * boxes and the horizon to the expressions, and later ones rely on earlier ones.
 */
#include "control_problem.h"

#include <cmath>
#include <set>
#include <stdexcept>

namespace {

bool finite(const interval& x) { return !x.isEmpty() && std::isfinite(x.inf()) && std::isfinite(x.sup()); }

void require(bool holds, const std::string& what)
{
    if (!holds) throw std::invalid_argument(what);
}

// Every variable of the tree, exponents included.
std::set<std::string> names_read(const expression& e)
{
    std::set<std::string> names;
    for (const Node& node : e.arbre)
        if (node.type == 'V') names.insert(node.nom);
    return names;
}

} // namespace

void control_problem::check() const
{
    require(finite(state_bounds) && state_bounds.inf() < state_bounds.sup(),
            "the bounds of the state " + state + " must be finite with lower < upper");
    require(finite(control_bounds) && control_bounds.inf() < control_bounds.sup(),
            "the bounds of the control " + control + " must be finite with lower < upper");
    require(std::isfinite(horizon) && horizon > 0.0, "the horizon must be positive and finite");
    require(finite(initial_state) && subset(initial_state, state_bounds),
            "the initial state must lie within the bounds of " + state);
    require(finite(terminal_bounds) && subset(terminal_bounds, state_bounds),
            "the terminal box must lie within the bounds of " + state);
    // With one shared name the test below would take the control for the state and let the
    // terminal cost read it.
    require(state != control, "the state and the control need two names");
    const std::pair<const char*, const expression*> parts[] = {
        {"dynamics", &dynamics}, {"running cost", &running_cost}, {"terminal cost", &terminal_cost}};
    for (const auto& [what, e] : parts) {
        require(!e->arbre.empty(), "the " + std::string(what) + " is missing");
        // The terminal cost is told apart by its address: with names x and u, x + u passes as a
        // running cost, but as a terminal cost it throws on u.
        for (const std::string& v : names_read(*e))
            require(v == state || (v == control && e != &terminal_cost),
                    "the " + std::string(what) + " reads \"" + v + "\", which is neither the state " + state +
                        (e != &terminal_cost ? " nor the control " + control : std::string()));
    }
}
