#include "occlp/moments/scaled_problem.h"

#include <stdexcept>

namespace occlp {

namespace {

interval centre(const interval& bounds) { return (interval(bounds.inf()) + interval(bounds.sup())) / interval(2.0); }
interval half_width(const interval& bounds) { return (interval(bounds.sup()) - interval(bounds.inf())) / interval(2.0); }

// c + h z_i
polynomial affine(int coordinates, int i, const interval& bounds)
{
    return polynomial::constant(coordinates, centre(bounds)) +
           polynomial::variable(coordinates, i).scaled(half_width(bounds));
}

polynomial required_polynomial(const expression& e, const std::map<std::string, polynomial>& substitutes,
                               const std::string& part)
{
    auto p = polynomial_of(e, substitutes);
    if (!p) throw std::invalid_argument("the moment method takes polynomial data: the " + part + " " + e.chaine +
                                        " is not a polynomial of the states, the controls and the time");
    return *p;
}

} // namespace

interval scaled_coordinate(double x, const interval& bounds)
{
    interval scaled = (interval(x) - centre(bounds)) / half_width(bounds);
    // The ends of the bounds are -1 and 1 exactly.
    if (x == bounds.inf()) return interval(-1.0);
    if (x == bounds.sup()) return interval(1.0);
    return scaled;
}

scaled_problem scaled_polynomial_problem(const control_problem& P)
{
    scaled_problem S;
    const std::vector<control_variable> controls = P.controls();
    S.states = P.dimension();
    S.controls = static_cast<int>(controls.size());
    S.coordinates = 1 + S.states + S.controls;
    S.horizon = P.horizon;
    const interval time_box(0.0, P.horizon);
    if (P.earliest_end) S.earliest_end = scaled_coordinate(*P.earliest_end, time_box);
    std::map<std::string, polynomial> substitutes;
    substitutes[time_variable] = affine(S.coordinates, S.time(), time_box);
    for (int k = 0; k < S.states; ++k)
        substitutes[P.states[k].name] = affine(S.coordinates, S.state(k), P.states[k].bounds);
    for (int j = 0; j < S.controls; ++j)
        substitutes[controls[j].name] = affine(S.coordinates, S.control(j), controls[j].bounds);

    const interval half_horizon = interval(P.horizon) / interval(2.0);
    S.running_cost = required_polynomial(P.running_cost, substitutes, "running cost").scaled(half_horizon);
    S.terminal_cost = required_polynomial(P.terminal_cost, substitutes, "terminal cost");
    for (const auto& term : S.terminal_cost.terms())
        for (int j = 0; j < S.controls; ++j)
            if (term.first[S.control(j)] != 0) throw std::invalid_argument("the terminal cost reads a control");
    for (int k = 0; k < S.states; ++k) {
        const state_variable& x = P.states[k];
        const std::string part = S.states == 1 ? "dynamics" : "dynamics of " + x.name;
        S.dynamics.push_back(
            required_polynomial(x.dynamics, substitutes, part).scaled(half_horizon / half_width(x.bounds)));
        S.initial.push_back(interval(scaled_coordinate(x.initial.inf(), x.bounds).inf(),
                                     scaled_coordinate(x.initial.sup(), x.bounds).sup()));
        S.terminal.push_back(interval(scaled_coordinate(x.terminal.inf(), x.bounds).inf(),
                                      scaled_coordinate(x.terminal.sup(), x.bounds).sup()));
        S.initial_fixed.push_back(x.initial.isPoint());
        S.terminal_fixed.push_back(x.terminal.isPoint());
    }
    return S;
}

} // namespace occlp
