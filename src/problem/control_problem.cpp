/*
 * Validates an optimal control problem and describes it to the methods that will solve it. check()
 * gathers every expression under the name its error message will use, then tests the variables
 * each one reads and its value at the corners of the box. beyond_basic_form() puts into words what
 * the simpler methods do not take, and require_basic_form() turns those words into an exception.
 * on_doubles_inside() makes a copy whose boxes and free final times are rounded inwards. The
 * methods are const and keep no state between calls.
 */
#include "occlp/problem/control_problem.h"

#include <cmath>
#include <sstream>
#include <set>
#include <stdexcept>

namespace occlp {

namespace {

// The emptiness test comes first, so the ends are read only where there are some.
bool finite(const interval& x) { return !x.isEmpty() && std::isfinite(x.inf()) && std::isfinite(x.sup()); }

// The message is built before the call even where the condition holds, so its text must be
// computable for valid data too.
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

// Every corner of the box that the sides span.
std::vector<domain> corners(const std::vector<std::pair<std::string, interval>>& sides)
{
    // One empty box to start from: with no sides the result is a single point without variables,
    // at which a constant can still be evaluated.
    std::vector<domain> all(1);
    for (const auto& [name, side] : sides) {
        std::vector<domain> longer;
        for (const domain& b : all)
            for (const double end : {side.inf(), side.sup()}) {
                longer.push_back(b);
                longer.back()[name] = interval(end);
            }
        // Each side doubles the list: x in [-1, 1] and u in [0, 3] give 4 points.
        all = std::move(longer);
    }
    return all;
}

std::string joined_names(const std::vector<control_variable>& controls)
{
    std::string text;
    for (const control_variable& u : controls) text += (text.empty() ? "" : ", ") + u.name;
    return text;
}

} // namespace

std::string point_text(const domain& point)
{
    // Reads the lower end alone, so each entry should be a point, as corners() makes them. 17
    // digits are enough to give the exact double back.
    std::ostringstream text;
    text.precision(17);
    for (const auto& [name, v] : point) text << (text.tellp() > 0 ? ", " : "") << name << " = " << v.inf();
    return text.str();
}

// Names and boxes are tested first, since the later tests and their messages rely on them. The
// first failure throws, so one call reports one fault.
void control_problem::check() const
{
    require(!states.empty(), "the problem needs a state");
    // With the time already in the set, a state or control named t fails to insert just as a
    // duplicate does; the message then tells the two cases apart.
    std::set<std::string> names{time_variable}; // every name, each once
    std::set<std::string> state_names, control_names;
    std::string listed; // "x" or "x, y"
    for (const state_variable& x : states) {
        state_names.insert(x.name);
        require(names.insert(x.name).second, x.name == time_variable ? "a state cannot be named t, which is time"
                                                                       : "two states are named " + x.name);
        listed += (listed.empty() ? "" : ", ") + x.name;
        // The strict comparison refuses a box of a single point. The initial and terminal boxes
        // below may be points.
        require(finite(x.bounds) && x.bounds.inf() < x.bounds.sup(),
                "the bounds of the state " + x.name + " must be finite with lower < upper");
        require(finite(x.initial) && subset(x.initial, x.bounds),
                "the initial state must lie within the bounds of " + x.name);
        require(finite(x.terminal) && subset(x.terminal, x.bounds),
                "the terminal box must lie within the bounds of " + x.name);
    }
    const std::vector<control_variable> all_controls = controls();
    for (const control_variable& u : all_controls) {
        control_names.insert(u.name);
        require(names.insert(u.name).second, u.name == time_variable ? "a control cannot be named t, which is time"
                                                                       : "the state and the control need two names");
        require(finite(u.bounds) && u.bounds.inf() < u.bounds.sup(),
                "the bounds of the control " + u.name + " must be finite with lower < upper");
    }
    require(std::isfinite(horizon) && horizon > 0.0, "the horizon must be positive and finite");
    if (discount) {
        require(discount->around.inf() > 0.0 && std::isfinite(discount->around.sup()),
                "the discount must be positive and finite");
        require(!earliest_end, "an infinite horizon has no free final time");
        require(terminal_constraints.empty(), "an infinite horizon has no terminal constraints");
        require(integral_constraints.empty(), "an infinite horizon takes no integral constraints");
        // The corner test further down relies on this: with a discount no expression reads t, so
        // the horizon is never used as a side there.
        require(!reads_time(), "on an infinite horizon the data and constraints may not read the time t: the "
                               "discount is the cost's one weight of time");
        // A free end is stored as a terminal box equal to the bounds, so anything else is an end
        // condition.
        for (const state_variable& x : states)
            require(x.terminal.around == x.bounds.around, "an infinite horizon has no terminal box (of " + x.name + ")");
    }
    for (const integral_constraint& h : integral_constraints)
        require(finite(h.budget), "the budget of the integral constraint " + h.name + " must be finite");
    if (earliest_end)
        require(*earliest_end >= 0.0 && *earliest_end < horizon,
                "a free final time needs 0 <= earliest < latest, finite");
    // The parts point into this object's own members, and at_the_end recognises an expression by
    // its address, not its content. Copying an expression into the list would break that lookup.
    std::vector<std::pair<std::string, const expression*>> parts;
    for (const state_variable& x : states)
        parts.push_back({states.size() == 1 ? std::string("dynamics") : "dynamics of " + x.name, &x.dynamics});
    parts.push_back({"running cost", &running_cost});
    parts.push_back({"terminal cost", &terminal_cost});
    // The terminal constraints read no control, as the terminal cost.
    std::set<const expression*> at_the_end{&terminal_cost};
    for (const inequality_constraint& g : path_constraints) parts.push_back({"constraint " + g.name, &g.at_least_zero});
    for (const inequality_constraint& g : terminal_constraints) {
        parts.push_back({"terminal constraint " + g.name, &g.at_least_zero});
        at_the_end.insert(&g.at_least_zero);
    }
    for (const integral_constraint& h : integral_constraints)
        parts.push_back({"integral constraint " + h.name, &h.integrand});
    const std::string control_text =
        all_controls.size() == 1 ? "the control " + control : "a control of " + joined_names(all_controls);
    for (const auto& [what, e] : parts) {
        require(!e->arbre.empty(), "the " + what + " is missing");
        // False for the terminal cost and the terminal constraints, where a control's name is
        // refused like any unknown one.
        const bool reads_control = !at_the_end.count(e);
        for (const std::string& v : names_read(*e)) {
            require(state_names.count(v) || v == time_variable || (control_names.count(v) && reads_control),
                    "the " + what + " reads \"" + v + "\", which is neither " +
                        (states.size() == 1 ? "the state " : "a state of ") + listed +
                        (reads_control ? ", " + control_text : std::string()) + " nor the time t");
        }
    }
    // Where data are empty at a point, they are not defined there (sqrt of
    // a negative): the box's corners are the points every method reads.
    if (states.size() + all_controls.size() <= 9)
        for (const auto& [what, e] : parts) {
            // At most nine states and controls get here and the time may add a tenth side, so one
            // expression costs at most 2^10 = 1024 evaluations.
            std::vector<std::pair<std::string, interval>> sides;
            for (const state_variable& x : states) sides.emplace_back(x.name, x.bounds);
            if (!at_the_end.count(e))
                for (const control_variable& u : all_controls) sides.emplace_back(u.name, u.bounds);
            // The upper end of the enclosure, so that a final time no double represents is covered
            // as well.
            if (names_read(*e).count(time_variable)) sides.emplace_back(time_variable, interval(0.0, horizon_enclosure().sup()));
            for (const domain& at : corners(sides))
                require(!e->Evalue(at).isEmpty(), "the " + what + " is not defined at " + point_text(at));
        }
}

interval control_problem::earliest_end_enclosure() const
{
    // A caller must test earliest_end first: a fixed final time is an error in the calling code,
    // not in the problem's data.
    if (!earliest_end) throw std::logic_error("earliest_end_enclosure: the final time is fixed");
    return written_earliest_end.value_or(interval(*earliest_end));
}

namespace {

decimal_interval doubles_inside(const decimal_interval& x)
{
    // A decimal such as 0.1 lies between two doubles and has none inside it, so a point takes the
    // middle of its enclosure instead of an empty interval. A point that is a double stays as it
    // is.
    if (x.is_point()) return interval(x.around.isPoint() ? x.inf() : x.mid());
    return x.inside;
}

} // namespace

// The bounds shrink and never grow, so a control found on the copy keeps the bounds of this
// problem. Points are the exception: they may move to a nearby double.
control_problem control_problem::on_doubles_inside() const
{
    control_problem P = *this;
    for (state_variable& x : P.states) {
        x.bounds = doubles_inside(x.bounds);
        x.initial = doubles_inside(x.initial);
        x.terminal = doubles_inside(x.terminal);
    }
    P.control_bounds = doubles_inside(control_bounds);
    for (control_variable& u : P.more_controls) u.bounds = doubles_inside(u.bounds);
    // The latest end is rounded down and the earliest up, which keeps the copy's range of final
    // times within the written one. A fixed horizon keeps its nearest double.
    if (earliest_end) {
        P.horizon = horizon_enclosure().inf();
        P.earliest_end = earliest_end_enclosure().sup();
    }
    // Left set, these would still be what the enclosure methods return, and the copy would not be
    // on doubles alone.
    P.written_horizon.reset();
    P.written_earliest_end.reset();
    return P;
}

std::vector<control_variable> control_problem::controls() const
{
    // A new vector at each call, the first control at index 0. Keep the result in a variable
    // before taking references into it.
    std::vector<control_variable> all{{control, control_bounds}};
    all.insert(all.end(), more_controls.begin(), more_controls.end());
    return all;
}

bool control_problem::reads_time() const
{
    // A name anywhere in the tree counts, whatever its effect on the value. The path, terminal and
    // integral constraints are searched too, since a time in any of them rules out the basic form.
    bool reads = names_read(running_cost).count(time_variable) || names_read(terminal_cost).count(time_variable);
    for (const state_variable& x : states) reads = reads || names_read(x.dynamics).count(time_variable);
    for (const auto* list : {&path_constraints, &terminal_constraints})
        for (const inequality_constraint& g : *list) reads = reads || names_read(g.at_least_zero).count(time_variable);
    for (const integral_constraint& h : integral_constraints) reads = reads || names_read(h.integrand).count(time_variable);
    return reads;
}

std::string control_problem::beyond_basic_form() const
{
    std::vector<std::string> beyond;
    if (!more_controls.empty())
        beyond.push_back(std::to_string(controls().size()) + " controls (" + joined_names(controls()) + ")");
    if (earliest_end) beyond.push_back("a free final time");
    if (reads_time()) beyond.push_back("data that read the time t");
    if (infinite_horizon()) beyond.push_back("an infinite horizon");
    // Adds one entry per kind of constraint, with a plural for several: "the constraint g" or "the
    // constraints g, h". A kind without constraints adds nothing.
    const auto named = [&beyond](const std::string& kind, std::vector<std::string> names) {
        if (names.empty()) return;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        beyond.push_back(kind + (names.size() == 1 ? " " : "s ") + list);
    };
    std::vector<std::string> path, terminal, integral;
    for (const inequality_constraint& g : path_constraints) path.push_back(g.name);
    for (const inequality_constraint& g : terminal_constraints) terminal.push_back(g.name);
    for (const integral_constraint& h : integral_constraints) integral.push_back(h.name);
    named("the constraint", path);
    named("the terminal constraint", terminal);
    named("the integral constraint", integral);
    std::string text;
    // Commas between the entries and "and" before the last: three entries read "a, b and c", two
    // read "a and b".
    for (std::size_t i = 0; i < beyond.size(); ++i)
        text += (i == 0 ? "" : i + 1 == beyond.size() ? " and " : ", ") + beyond[i];
    return text;
}

void control_problem::require_basic_form(const std::string& method) const
{
    const std::string beyond = beyond_basic_form();
    if (!beyond.empty())
        throw std::invalid_argument("the " + method + " takes one control, a fixed final time and data that do not "
                                    "read the time t, and this problem has " + beyond + " (--method moments takes it)");
}

const state_variable& control_problem::only_state(const std::string& method) const
{
    // A problem without states is refused here too, so front() has an element. The reference
    // points into this problem and lasts no longer than its states.
    if (states.size() != 1)
        throw std::invalid_argument(method + " takes one state, and this problem has " + std::to_string(states.size()));
    return states.front();
}

} // namespace occlp
