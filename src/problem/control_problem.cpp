#include "occlp/problem/control_problem.h"

#include <cmath>
#include <sstream>
#include <set>
#include <stdexcept>

namespace occlp {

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

// Every corner of the box of the states (and the control, for the data that
// read it).
std::vector<domain> corners(const std::vector<state_variable>& states, const std::string& control,
                            const interval* control_bounds)
{
    std::vector<domain> all(1);
    auto split = [&all](const std::string& name, const interval& side) {
        std::vector<domain> longer;
        for (const domain& b : all)
            for (const double end : {side.inf(), side.sup()}) {
                longer.push_back(b);
                longer.back()[name] = interval(end);
            }
        all = std::move(longer);
    };
    for (const state_variable& x : states) split(x.name, x.bounds);
    if (control_bounds) split(control, *control_bounds);
    return all;
}


} // namespace

std::string point_text(const domain& point)
{
    std::ostringstream text;
    text.precision(17);
    for (const auto& [name, v] : point) text << (text.tellp() > 0 ? ", " : "") << name << " = " << v.inf();
    return text.str();
}

void control_problem::check() const
{
    require(!states.empty(), "the problem needs a state");
    std::set<std::string> state_names;
    std::string listed; // "x" or "x, y"
    for (const state_variable& x : states) {
        require(state_names.insert(x.name).second, "two states are named " + x.name);
        require(x.name != control, "the state and the control need two names");
        listed += (listed.empty() ? "" : ", ") + x.name;
        require(finite(x.bounds) && x.bounds.inf() < x.bounds.sup(),
                "the bounds of the state " + x.name + " must be finite with lower < upper");
        require(finite(x.initial) && subset(x.initial, x.bounds),
                "the initial state must lie within the bounds of " + x.name);
        require(finite(x.terminal) && subset(x.terminal, x.bounds),
                "the terminal box must lie within the bounds of " + x.name);
    }
    require(finite(control_bounds) && control_bounds.inf() < control_bounds.sup(),
            "the bounds of the control " + control + " must be finite with lower < upper");
    require(std::isfinite(horizon) && horizon > 0.0, "the horizon must be positive and finite");
    std::vector<std::pair<std::string, const expression*>> parts;
    for (const state_variable& x : states)
        parts.push_back({states.size() == 1 ? std::string("dynamics") : "dynamics of " + x.name, &x.dynamics});
    parts.push_back({"running cost", &running_cost});
    parts.push_back({"terminal cost", &terminal_cost});
    for (const auto& [what, e] : parts) {
        require(!e->arbre.empty(), "the " + what + " is missing");
        const bool reads_control = e != &terminal_cost;
        for (const std::string& v : names_read(*e))
            require(state_names.count(v) || (v == control && reads_control),
                    "the " + what + " reads \"" + v + "\", which is neither " +
                        (states.size() == 1 ? "the state " : "a state of ") + listed +
                        (reads_control ? " nor the control " + control : std::string()));
    }
    // Where data are empty at a point, they are not defined there (sqrt of
    // a negative): the box's corners are the points every method reads.
    if (states.size() <= 8)
        for (const auto& [what, e] : parts)
            for (const domain& at : corners(states, control, e != &terminal_cost ? &control_bounds : nullptr))
                require(!e->Evalue(at).isEmpty(), "the " + what + " is not defined at " + point_text(at));
}

const state_variable& control_problem::only_state(const std::string& method) const
{
    if (states.size() != 1)
        throw std::invalid_argument(method + " takes one state, and this problem has " + std::to_string(states.size()));
    return states.front();
}

} // namespace occlp
