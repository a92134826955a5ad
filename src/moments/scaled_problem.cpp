/*
 * Rewrites a control problem as polynomials with interval coefficients over a cube of side [-1,
 * 1]. Each variable gets a scaling, and from it a linear polynomial that stands for its name in
 * the expressions; a datum that is still no polynomial has its one-variable parts replaced by
 * proxies. The largest proxy error gathers in the result while the data are built one after
 * another. From the finished problem a copy with point coefficients can be made, and its
 * coefficients can be weighed against the solver's reach.
 */
#include "occlp/moments/scaled_problem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "occlp/moments/univariate_proxy.h"
#include "occlp/problem/solver_reach.h"

namespace occlp {

namespace {

// Each end becomes an interval before the arithmetic, so that rounding is enclosed rather than
// lost: bounds [1, 4] give 2.5 here and 1.5 below.
interval centre(const interval& bounds) { return (interval(bounds.inf()) + interval(bounds.sup())) / interval(2.0); }
interval half_width(const interval& bounds) { return (interval(bounds.sup()) - interval(bounds.inf())) / interval(2.0); }

// The variables' scalings by name: v = centre + half_width z_i.
struct scaling {
    interval centre, half_width;
    int coordinate;
};

// Whether the tree divides by a part that reads no variable and is 0: no
// polynomial, proxy or enclosure stands for it.
bool divides_by_zero(const tree_t& tree)
{
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const Node& node = tree[i];
        // A divisor that reads a variable, as in 1/x, is passed over: whether it vanishes depends
        // on the bounds, which this test does not have.
        if (node.type != '/' || node.droite < 0 || !variables2eq(tree, node.droite).empty()) continue;
        if (Eval(tree, node.droite, domain()) == interval(0.0)) return true;
    }
    return false;
}

// A datum as a polynomial, each largest part that is not one and reads one
// variable replaced by its proxy of the highest degree (at most `most`)
// that keeps the datum's degree within `most`.
polynomial datum_polynomial(const expression& e, const std::map<std::string, polynomial>& substitutes,
                            const std::map<std::string, scaling>& scalings, int coordinates, int most,
                            const std::string& part, double& proxy_error)
{
    if (divides_by_zero(e.arbre)) throw std::invalid_argument("the " + part + " " + e.chaine + " divides by zero");
    // A datum that is a polynomial already is returned whatever its degree; `most` limits only
    // what the proxies make.
    if (auto p = polynomial_of(e, substitutes)) return *p;
    bool unbounded = false;
    // From the highest degree down, so the first fit is the finest one allowed: with most = 4, u
    // sin(x) has degree 5 under a proxy of degree 4 and is taken with one of degree 3.
    for (int degree = most; degree >= 1; --degree) {
        // Starts again at each degree, so that the errors of refused tries do not reach
        // proxy_error.
        double worst = 0.0;
        const univariate_rule proxy = [&](const tree_t& tree, int index, const std::string& variable, int power) {
            const scaling& s = scalings.at(variable);
            univariate_proxy made =
                proxy_of(tree, index, variable, s.centre, s.half_width, coordinates, s.coordinate, degree, power);
            worst = std::max(worst, made.error);
            unbounded = unbounded || !std::isfinite(made.error);
            if (!std::isfinite(made.error)) return std::optional<polynomial>();
            return std::optional<polynomial>(made.enclosure);
        };
        const auto p = polynomial_of(e, substitutes, proxy);
        if (!p) continue;
        if (p->degree() <= most) {
            proxy_error = std::max(proxy_error, worst);
            return *p;
        }
    }
    // Finds which message to give. Each one-variable part is replaced by a plain power of its
    // variable, which cannot fail, so a failure here comes from a part of several variables. The
    // polynomial itself is thrown away.
    if (!polynomial_of(e, substitutes, [&](const tree_t&, int, const std::string& variable, int power) {
            return std::optional<polynomial>(substitutes.at(variable).power(power));
        }))
        throw std::invalid_argument("the moment method takes polynomials and functions of one variable: the " + part +
                                    " " + e.chaine + " has a part of several variables that is not a polynomial");
    if (unbounded)
        throw std::invalid_argument("the " + part + " " + e.chaine +
                                    " has a part of one variable that is not defined, or not smooth, over its bounds");
    // Here the proxies had finite errors, and only the degree stood in the way: u sin(x) with most
    // = 1 has degree 2 at best. The type of its own lets a caller tell this from data that no
    // order helps.
    throw order_too_low("the " + part + " " + e.chaine + " needs proxies of a higher degree than " +
                        std::to_string(most) + " allows");
}

} // namespace

// The start and end boxes and the earliest end keep their enclosures; only the data assigned below
// become points. S is left as it was, for the proof to read the enclosures from.
scaled_problem midpoint_problem(const scaled_problem& S)
{
    scaled_problem M = S;
    M.running_cost = S.running_cost.midpoints();
    M.terminal_cost = S.terminal_cost.midpoints();
    for (polynomial& f : M.dynamics) f = f.midpoints();
    for (auto* list : {&M.path_constraints, &M.terminal_constraints, &M.integrands})
        for (polynomial& g : *list) g = g.midpoints();
    for (interval& b : M.budgets) b = interval(b.mid());
    if (M.discount) M.discount = interval(M.discount->mid());
    M.proxy_error = 0.0;
    return M;
}

// The division alone could return a thin interval around an end instead of the point. An x outside
// the bounds is not refused: in [0, 4], 3 gives 0.5 and 5 gives 1.5.
interval scaled_coordinate(double x, const interval& bounds)
{
    // The ends of the bounds are -1 and 1 exactly.
    if (x == bounds.inf()) return interval(-1.0);
    if (x == bounds.sup()) return interval(1.0);
    return (interval(x) - centre(bounds)) / half_width(bounds);
}

scaled_problem scaled_problem_at_order(const control_problem& P, int order)
{
    scaled_problem S;
    const std::vector<control_variable> controls = P.controls();
    // The counts come first, because control(j) reads `states` and the polynomials below are made
    // over `coordinates` variables: two states and one control make 4, the control at index 3.
    S.states = P.dimension();
    S.controls = static_cast<int>(controls.size());
    S.coordinates = 1 + S.states + S.controls;
    S.horizon = P.horizon;
    // t = T (tau + 1) / 2 for the exact T, which the enclosure holds.
    if (P.infinite_horizon() && P.reads_time())
        throw std::invalid_argument("the moment method takes an infinite horizon where no datum or constraint reads "
                                    "the time t");
    const interval half_horizon = P.infinite_horizon() ? interval(1.0) : P.horizon_enclosure() / interval(2.0);
    if (P.infinite_horizon()) S.discount = P.discount->around;
    // The inverse of the time's scaling: an earliest end of 4 with T = 10 gives 2 * 4 / 10 - 1 =
    // -0.2.
    if (P.earliest_end) S.earliest_end = interval(2.0) * P.earliest_end_enclosure() / P.horizon_enclosure() - interval(1.0);
    std::map<std::string, scaling> scalings;
    // Centre and half-width are the same because the time starts at 0: for T = 3 both are 1.5, and
    // tau = -1 and 1 give t = 0 and 3.
    scalings[time_variable] = {half_horizon, half_horizon, S.time()};
    for (int k = 0; k < S.states; ++k)
        scalings[P.states[k].name] = {centre(P.states[k].bounds), half_width(P.states[k].bounds), S.state(k)};
    for (int j = 0; j < S.controls; ++j)
        scalings[controls[j].name] = {centre(controls[j].bounds), half_width(controls[j].bounds), S.control(j)};
    std::map<std::string, polynomial> substitutes;
    for (const auto& [name, s] : scalings)
        substitutes[name] = polynomial::constant(S.coordinates, s.centre) +
                            polynomial::variable(S.coordinates, s.coordinate).scaled(s.half_width);
    // S.proxy_error goes in by reference, so it ends as the largest error over all the data, each
    // measured before the factors applied to the results below.
    auto datum = [&](const expression& e, int most, const std::string& part) {
        return datum_polynomial(e, substitutes, scalings, S.coordinates, most, part, S.proxy_error);
    };

    S.running_cost = datum(P.running_cost, 2 * order, "running cost").scaled(half_horizon);
    S.terminal_cost = datum(P.terminal_cost, 2 * order, "terminal cost");
    // Checked on the terms after substitution, where a control shows as a nonzero exponent at its
    // index.
    for (const auto& term : S.terminal_cost.terms())
        for (int j = 0; j < S.controls; ++j)
            if (term.first[S.control(j)] != 0) throw std::invalid_argument("the terminal cost reads a control");
    for (int k = 0; k < S.states; ++k) {
        const state_variable& x = P.states[k];
        const std::string part = S.states == 1 ? "dynamics" : "dynamics of " + x.name;
        // From dx = h dxi and dt = T/2 dtau: with T = 4 and bounds [0, 10], a rate of 3 becomes 3
        // * 2 / 5 = 1.2.
        S.dynamics.push_back(datum(x.dynamics, order, part).scaled(half_horizon / half_width(x.bounds)));
        // The lower end of one enclosure and the upper end of the other, so that rounding can only
        // widen the box.
        S.initial.push_back(interval(scaled_coordinate(x.initial.inf(), x.bounds).inf(),
                                     scaled_coordinate(x.initial.sup(), x.bounds).sup()));
        S.terminal.push_back(interval(scaled_coordinate(x.terminal.inf(), x.bounds).inf(),
                                      scaled_coordinate(x.terminal.sup(), x.bounds).sup()));
        // Asked of the unscaled box, since a point may scale to an interval with some width: 1 in
        // [0, 3] is -1/3, which no double holds.
        S.initial_fixed.push_back(x.initial.is_point());
        S.terminal_fixed.push_back(x.terminal.is_point());
    }
    for (const inequality_constraint& g : P.path_constraints)
        S.path_constraints.push_back(datum(g.at_least_zero, 2 * order, "constraint " + g.name));
    for (const inequality_constraint& g : P.terminal_constraints)
        S.terminal_constraints.push_back(datum(g.at_least_zero, 2 * order, "terminal constraint " + g.name));
    for (const integral_constraint& h : P.integral_constraints) {
        // Integrand and budget are pushed together: index i of one list belongs to index i of the
        // other.
        S.integrands.push_back(datum(h.integrand, 2 * order, "integral constraint " + h.name).scaled(half_horizon));
        S.budgets.push_back(h.budget.around);
    }
    return S;
}

// Both ends of each coefficient are weighed, and an infinite end is handed on as NaN. The boxes,
// budgets and discount are not weighed.
std::string beyond_the_solver(const scaled_problem& S)
{
    largest_magnitude largest;
    const auto weigh = [&largest](const polynomial& p) {
        for (const auto& [alpha, c] : p.terms())
            for (const double end : {c.inf(), c.sup()}) largest.weigh(std::isinf(end) ? std::nan("") : end);
    };
    weigh(S.running_cost);
    weigh(S.terminal_cost);
    for (const polynomial& f : S.dynamics) weigh(f);
    for (const auto* list : {&S.path_constraints, &S.terminal_constraints, &S.integrands})
        for (const polynomial& g : *list) weigh(g);
    return largest.beyond_reach("the semidefinite program's data");
}

} // namespace occlp
