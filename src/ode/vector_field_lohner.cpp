// High-order validated Taylor integration in Lohner's moving frames: the
// series through the set's centre, its Lagrange remainder over the a priori
// box, and the mean-value form over the set, whose Jacobian is the series of
// the variational equations.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/ode/lohner_set.h"
#include "occlp/ode/vector_field.h"

namespace occlp {

namespace {

// What every step of one integration reads.
struct lohner_problem {
    vector_field states;            // the field, with t' = 1 when it reads the time
    vector_field variations;        // the variational equations, the states as parameters
    vector_field with_variations;   // the states and their variational equations
    std::vector<std::string> names; // the states, in name order
    domain parameters;              // the initial box's other variables, constant
    domain identity;                // the variational equations' initial value
    int order = 1;
    // The order whose tolerance the steps keep: `order` itself, but for the
    // steps of order 1 across a kink, which keep the tolerance of the
    // order they stand in for.
    int accuracy_order = 1;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

lohner_problem make_problem(const vector_field& F, const domain& D, int order)
{
    lohner_problem P;
    P.states = F.with_clock();
    P.variations = P.states.d();
    P.with_variations = P.states.direct_sum(P.variations);
    for (const auto& entry : P.states.components) P.names.push_back(entry.first);
    for (const auto& [name, x] : D)
        if (P.states.components.count(name) == 0 && name != "t") P.parameters[name] = x;
    P.identity = P.states.identite();
    P.order = order;
    P.accuracy_order = order;
    P.deadline = F.deadline;
    return P;
}

// The states of D, a missing one at 0 and the time at 0.
lohner_set initial_set(const lohner_problem& P, const domain& D)
{
    domain start = D;
    start["t"] = interval(0.0);
    return lohner_set(start, P.names);
}

// What a step needs, whatever its duration: the set's centre (with the
// parameters), the series through it to order `order` (the polynomial and
// the step rule), and the series over the set with the variational
// equations to order `order` - 1 (the image and the Jacobian).
struct step_series {
    domain centre;
    taylor through_centre;
    taylor over_set;
};

step_series series_of(const lohner_problem& P, const lohner_set& X)
{
    domain centre = P.parameters;
    for (std::size_t i = 0; i < P.names.size(); ++i) centre[P.names[i]] = interval(X.centre()[i]);
    return {centre, P.states.Taylor(centre, P.order),
            P.with_variations.Taylor(X.hull().direct_sum(P.parameters).direct_sum(P.identity), P.order - 1)};
}

// The tightest of the enclosures, for q = 1 ... order, of the value at the
// end of the step: sum over k < q of c_k H^k, c_k the coefficients at the
// start, plus the Lagrange remainder d_q H^q, d_q the coefficient of order q
// over the a priori box. Each encloses it; high orders win on narrow sets,
// low orders on wide ones, where interval coefficients of high order
// overestimate most.
interval tightest_enclosure(const taylor& at_start, const taylor& over_a_priori, const std::string& name,
                            const std::vector<interval>& powers)
{
    const std::size_t order = powers.size() - 1;
    // The full order by Horner's scheme, which rounds least.
    interval horner(0.0);
    for (std::size_t k = order; k-- > 0;) horner = horner * powers[1] + at_start.coefficient(name, k);
    interval tightest = horner + over_a_priori.coefficient(name, order) * powers[order];
    interval partial(0.0);
    for (std::size_t q = 1; q < order; ++q) {
        partial = partial + at_start.coefficient(name, q - 1) * powers[q - 1];
        tightest = intersect(tightest, partial + over_a_priori.coefficient(name, q) * powers[q]);
    }
    return tightest;
}

// The tolerance that the order stands for, e^(-2 (order - 1)), relative to
// the state's size above 1 and absolute below; never below what doubles
// resolve.
double tolerance(int order) { return std::fmax(std::exp(-2.0 * (order - 1)), 1e-15); }

// The step rule guesses from the series at the centre; this checks the guess:
// the Lagrange remainder of the solution through the centre, over its a
// priori box, stays within the tolerance. Where the series' last terms
// happen to be small (an oscillating solution) the guess is too long by far.
// The error each step of order 1 across a kink may make: that of the order
// it stands for, but no less than 1e-9, since a set that straddles the kink
// takes as many of these steps as its crossing lasts (x' = 1 - |x| from
// [-0.6, -0.4] straddles it for 0.4 time units) and each step's error
// falls only with the square of its length.
double across_kink_tolerance(int order) { return std::fmax(tolerance(order), 1e-9); }

// A step of order 1 that stands in for a higher order bounds instead the
// spread of its one term, which is the step's error: of order H^2 against
// the magnitude's H.
bool truncation_within_tolerance(const lohner_problem& P, const taylor& at_centre, const taylor& over_a_priori,
                                 const interval& H)
{
    const interval H_order = power(H, P.order);
    const bool spread = P.order < P.accuracy_order;
    for (const std::string& name : P.names) {
        const double scale = std::fmax(1.0, at_centre.coefficient(name, 0).mag());
        const interval term = over_a_priori.coefficient(name, P.order) * H_order;
        const double within = spread ? across_kink_tolerance(P.accuracy_order) : tolerance(P.order);
        if (!((spread ? term.width() : term.mag()) <= within * scale)) return false;
    }
    return true;
}

// One step of duration H (every duration in H is covered). The solution
// through the centre has its own a priori box, far narrower than the set's:
// at low orders its remainder would otherwise carry the set's width. The
// sensitivities' a priori box is validated with the states held in theirs,
// so that it is not inflated with them. False, leaving X as it was, when an
// a priori box fails or the image is not bounded.
enum class step_outcome { taken, refused, not_smooth };

// Whether the series of some state has no bound at the order: the field is
// not smooth over the box (abs, min or max whose argument may cross its kink).
bool unbounded_at_order(const lohner_problem& P, const taylor& series)
{
    for (const std::string& name : P.names)
        if (!std::isfinite(series.coefficient(name, static_cast<std::size_t>(P.order)).mag())) return true;
    return false;
}

step_outcome try_step(lohner_problem& P, lohner_set& X, const step_series& S, const interval& H,
                      interval_matrix* flow_jacobian)
{
    const double reach = H.inf() < 0.0 ? H.inf() : H.sup();
    if (!P.states.validation(S.centre, reach)) return step_outcome::refused;
    const taylor centre_over_a_priori = P.states.Taylor(P.states.a_priori, P.order);
    if (P.order > 1 && unbounded_at_order(P, centre_over_a_priori)) return step_outcome::not_smooth;
    if (!truncation_within_tolerance(P, S.through_centre, centre_over_a_priori, H)) return step_outcome::refused;
    if (!P.states.validation(X.hull().direct_sum(P.parameters), reach)) return step_outcome::refused;
    // V' = Df(x) V with x(s) in the states' box: a box that this linear
    // equation's Picard map sends into itself holds V(s).
    if (!P.variations.validation(P.states.a_priori.direct_sum(P.identity), reach)) return step_outcome::refused;
    const taylor over_a_priori = P.with_variations.Taylor(P.variations.a_priori, P.order);
    if (P.order > 1 && unbounded_at_order(P, over_a_priori)) return step_outcome::not_smooth;
    std::vector<interval> powers{interval(1.0)};
    for (int k = 1; k <= P.order; ++k) powers.push_back(powers.back() * H);
    const std::size_t n = P.names.size();
    interval_vector y(n);
    interval_matrix J(n, interval_vector(n));
    domain image;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = P.names[i];
        // The solution through the centre; every solution from the set; the
        // flow's Jacobian over the set, for the mean-value form.
        y[i] = tightest_enclosure(S.through_centre, centre_over_a_priori, name, powers);
        image[name] = tightest_enclosure(S.over_set, over_a_priori, name, powers);
        for (std::size_t j = 0; j < n; ++j)
            J[i][j] = tightest_enclosure(S.over_set, over_a_priori, "a" + name + P.names[j], powers);
    }
    if (!X.advance(y, J, image)) return step_outcome::refused;
    // The chain rule: the Jacobian of the flow so far over the initial set
    // lies in the product of the steps' Jacobians over their sets.
    if (flow_jacobian) *flow_jacobian = product(J, *flow_jacobian);
    return step_outcome::taken;
}

// rho / e^2, rho the radius of convergence that the centre's coefficients
// of the two highest orders suggest; +inf when they vanish (a polynomial
// solution).
double step_from_decay(const lohner_problem& P, const taylor& centre)
{
    double radius = HUGE_VAL;
    for (int k = std::max(1, P.order - 1); k <= P.order; ++k) {
        double norm = 0.0;
        for (const std::string& name : P.names) {
            norm = std::fmax(norm, centre.coefficient(name, static_cast<std::size_t>(k)).mag());
        }
        if (norm > 0.0) radius = std::fmin(radius, std::pow(norm, -1.0 / k));
    }
    return radius * std::exp(-2.0);
}

// One step from t towards `to`, from the series' decay, halved until it is
// validated; the time reached. A step whose box crosses a kink of the field,
// where no series of the order is bounded, is halved too, so that the steps
// close in on the kink; `not_smooth` says that a step 2^8 times shorter
// still crosses it.
double step_towards(lohner_problem& P, lohner_set& X, double t, double to, interval_matrix* flow_jacobian,
                    bool& not_smooth)
{
    const double direction = to < t ? -1.0 : 1.0;
    const step_series S = series_of(P, X);
    const double remaining = std::fabs(to - t);
    double h = std::fmin(step_from_decay(P, S.through_centre), remaining);
    const double shortest_across_kink = std::ldexp(h, -8);
    for (;;) {
        double next = h >= remaining ? to : t + direction * h;
        if (direction * (next - to) > 0.0) next = to;
        if (next == t)
            throw std::runtime_error("lohner_integrate: no validated step advances the time any more, at time " +
                                     constant_text(t) + " with the box" + X.hull().describe());
        // The duration between two doubles, enclosed: the step covers it
        // exactly, so each box is at the very time it records.
        switch (try_step(P, X, S, interval(next) - interval(t), flow_jacobian)) {
        case step_outcome::taken: return next;
        case step_outcome::not_smooth:
            if (h <= shortest_across_kink) {
                not_smooth = true;
                return t;
            }
            h *= 0.5;
            break;
        case step_outcome::refused: h *= 0.5;
        }
    }
}

// Moves X from the time `from` to exactly the time `to`. Where a step's box
// crosses a kink of the field, that step is of order 1: the mean-value form
// needs the field continuous and its derivative bounded, which holds
// across a kink (the derivative's enclosure holds both slopes), while the
// higher coefficients do not exist there.
void advance(lohner_problem& P, lohner_set& X, double from, double to, interval_matrix* flow_jacobian = nullptr)
{
    std::optional<lohner_problem> first_order;
    double t = from;
    while (t != to) {
        if (std::chrono::steady_clock::now() > P.deadline)
            throw integration_deadline(t, "lohner_integrate: the deadline passed at time " + constant_text(t));
        bool not_smooth = false;
        t = step_towards(P, X, t, to, flow_jacobian, not_smooth);
        if (!not_smooth) continue;
        if (!first_order) {
            first_order = P;
            first_order->order = 1;
        }
        t = step_towards(*first_order, X, t, to, flow_jacobian, not_smooth);
    }
}

domain result_box(const lohner_problem& P, const lohner_set& X) { return X.hull().direct_sum(P.parameters); }

void check_arguments(double T, int order)
{
    if (order < 1)
        throw std::invalid_argument("lohner_integrate: the order must be at least 1, not " + std::to_string(order));
    if (!std::isfinite(T))
        throw std::invalid_argument("lohner_integrate: the final time " + constant_text(T) + " is not finite");
}

} // namespace

domain vector_field::lohner_integrate(const domain& D, double T, int order)
{
    check_arguments(T, order);
    lohner_problem P = make_problem(*this, D, order);
    P.states.check_sensitivity_names(D);
    lohner_set X = initial_set(P, D);
    advance(P, X, 0.0, T);
    domain end = result_box(P, X);
    if (end.count("t")) end["t"] = interval(T);
    return end;
}

domain vector_field::lohner_integrate(const domain& D, double T, int order, interval_matrix& flow_jacobian)
{
    check_arguments(T, order);
    lohner_problem P = make_problem(*this, D, order);
    P.states.check_sensitivity_names(D);
    lohner_set X = initial_set(P, D);
    const std::size_t n = P.names.size();
    flow_jacobian.assign(n, interval_vector(n, interval(0.0)));
    for (std::size_t i = 0; i < n; ++i) flow_jacobian[i][i] = interval(1.0);
    advance(P, X, 0.0, T, &flow_jacobian);
    // Only the states: the clock starts at 0 exactly, whatever the box.
    interval_matrix states;
    for (std::size_t i = 0; i < n; ++i) {
        if (P.names[i] == "t" && components.count("t") == 0) continue;
        interval_vector row;
        for (std::size_t j = 0; j < n; ++j)
            if (P.names[j] != "t" || components.count("t") != 0) row.push_back(flow_jacobian[i][j]);
        states.push_back(row);
    }
    flow_jacobian = states;
    domain end = result_box(P, X);
    if (end.count("t")) end["t"] = interval(T);
    return end;
}

curve vector_field::lohner_integrate(const domain& D, double T, int N, int order)
{
    check_arguments(T, order);
    if (N < 0) throw std::invalid_argument("lohner_integrate: the number of steps is negative: " + std::to_string(N));
    lohner_problem P = make_problem(*this, D, order);
    P.states.check_sensitivity_names(D);
    lohner_set X = initial_set(P, D);
    curve path;
    path.boxes.push_back(result_box(P, X));
    path.boxes.back()["t"] = interval(0.0);
    double s = 0.0;
    for (int k = 1; k <= N; ++k) {
        const double next = grid_time(T, k, N);
        advance(P, X, s, next);
        s = next;
        path.boxes.push_back(result_box(P, X));
        path.boxes.back()["t"] = interval(s);
    }
    return path;
}

} // namespace occlp
