// vector_field: the right-hand side of an autonomous ODE x' = f(x) over named
// state variables, one expression per state; and curve, the list of boxes in
// time order that its integrators return.
//
// Every enclosure is taken over a whole box in interval arithmetic. Boxes may
// carry variables that are not states (a time "t", parameters): the field is
// evaluated over the whole box and the results hold the states only, unless
// an operation says otherwise. Walks over the states go in name order.
#ifndef OCCLP_VECTOR_FIELD_H
#define OCCLP_VECTOR_FIELD_H

#include <array>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"
#include "occlp/interval/domain.h"
#include "occlp/ode/lohner_set.h"

namespace occlp {

class first_order_maps;

class curve {
public:
    std::vector<domain> boxes;
};

// A validated integration stopped by its field's deadline at `time`.
class integration_deadline : public std::runtime_error {
public:
    integration_deadline(double time_reached, const std::string& what) : std::runtime_error(what), time(time_reached) {}
    double time;
};

class vector_field {
public:
    // The trajectories of the four corners of the initial box during a
    // monotone integration: (lower x, lower y), (upper x, lower y),
    // (upper x, upper y), (lower x, upper y). Only appended to.
    std::array<curve, 4> corner_curves;
    // The a priori enclosure accepted by the last successful validation.
    domain a_priori;
    // No step of lohner_integrate begins past it: the integration throws
    // integration_deadline instead, at the time it had reached.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // For each state, its time derivative.
    std::map<std::string, expression> components;

    // Enclosures over a box.

    // Each component's natural interval extension.
    domain f(const domain& D) const;
    // An upper bound of the Euclidean norm of the field over D: the square
    // root, in doubles, of the upper bound of the enclosure of g1^2 + g2^2 +
    // ...; 0 for a field without components.
    double max_norme_f(const domain& D) const;
    // The Euler map x + h g(x) in centred form, for each component, built
    // on g's own tree with h an exact constant. Throws std::invalid_argument
    // for an h that is not finite.
    domain f0_1(const domain& D, double h) const;
    // x'' = Df(x) f(x): for each component i, the enclosure of
    // sum_j dg_i/dx_j * g_j, built on the components' trees.
    domain f2(const domain& D) const;

    // New fields and values.

    // The variational equations: component "a" + j + i is
    // sum_k dg_j/dx_k * a_ki, the sensitivity of state j to the initial
    // value of state i, built on the components' trees and simplified.
    // Throws std::invalid_argument when two of these names coincide (states
    // "x" and "xx" both give "axxx") or one is a state's name.
    vector_field d() const;
    // The identity matrix as the initial value of the variables of d():
    // "a" + j + i is [1, 1] when j = i and [0, 0] otherwise. Throws as d().
    domain identite() const;
    // Whether a component reads the variable, anywhere (exponents too).
    bool reads(const std::string& name) const;
    // reads("t").
    bool reads_time() const;
    // The components of this field, with the clock t' = 1 added when it
    // reads the time and has no state "t": the integrators hold every other
    // variable of a box constant, so the time must be a state to move.
    // Throws std::invalid_argument for a state "t" whose derivative is not
    // the constant 1: "t" is the time.
    vector_field with_clock() const;
    // A copy of this field with every component of G assigned (G's wins
    // where both have one).
    vector_field direct_sum(const vector_field& G) const;
    // An empty line, then "name:text" for each component.
    void out() const;

    // Euler steps: plain Euler images of boxes, which need not enclose the
    // true solutions.

    // X + h f(X); variables of X that are not states stay as they are.
    domain Next_Euler(double h, const domain& X) const;
    // X0 and its Euler images at the elapsed times h, 2h, ... (accumulated by
    // repeated addition) up to and including T. Throws std::invalid_argument
    // for a NaN h or T, for a step that would never reach past T (h <= 0 and
    // h <= T), and for more than `max_phase_curve_boxes` boxes.
    curve Phase_Curve_via_Euler(double h, const domain& X0, double T) const;

    static constexpr double max_phase_curve_boxes = 1e7;

    // Validated Taylor steps: every box returned encloses every solution
    // that starts in the initial box, at the time it stands for. Variables
    // of the box that are not states (parameters) are held constant and kept
    // in every box. The time "t" runs from 0 in every integrator, whatever
    // the box's "t"; a field that reads it moves it as a state t' = 1 (see
    // with_clock).

    // True when a box B enclosing every solution from X over the time span
    // between 0 and h passed the Picard test X + f(B) [0, h] within B, trying
    // the Euler image's hull and nine inflations; B is then kept in
    // `a_priori`. A field undefined somewhere on B fails, and so does an h
    // that is not finite.
    bool validation(const domain& X, double h);
    // The enclosure at time h of the solutions from X, given an a priori
    // enclosure B over [0, h]: f0_1(X, h) + f2(B) h^2/2 for the states, X's
    // other variables unchanged.
    domain solve_taylor(const domain& X, double h, const domain& B) const;
    // The enclosure at time T (backward for T < 0) of the solutions from D,
    // by adaptive validated steps: the trial step is Jorba and Zou's rho/e^2
    // for the series x + c1 h + c2 h^2 through the box's centre, rho =
    // min((s / |c1|), (s / |c2|)^(1/2)) with s = max(1, |x|), so that steps
    // follow the solution's own time scale (they do not shrink with a small
    // field), capped by the remaining time and halved until validated. The
    // rounding of the accumulated time is closed by a Picard enclosure around
    // the end box, so the result is at time T exactly; its "t", if it has
    // one, is T. Throws std::runtime_error when the field is undefined on
    // the box or the step can no longer advance the time,
    // std::invalid_argument for a T that is not finite.
    domain integrate(const domain& D, double T);
    // N + 1 boxes at the times k T / N (the last exactly T), each written to
    // standard output but the first, with the time in the variable "t".
    // Each box is exactly at the time it carries. Throws as above.
    curve integrate(const domain& D, double T, int N);
    // The Taylor coefficients of orders 0 to `order` of the solutions from D,
    // for each state; other variables of D keep their order-0 coefficient.
    taylor Taylor(const domain& D, int order) const;

    // High-order validated Taylor steps in moving frames (Lohner's method).
    // A step of duration h from a set X = c + A R (a lohner_set): the
    // solution through the centre c is enclosed by its Taylor polynomial of
    // degree order - 1 plus the Lagrange remainder (the coefficient of order
    // `order` over the centre's own a priori box, times h^order); the flow's
    // Jacobian over X by the same expansion of the variational equations, with
    // their own a priori box; the mean-value form of the flow then moves X,
    // and its new frame follows the flow's linear part, so that a rotating
    // flow does not wrap the set into a box at every step. Each quantity is
    // the tightest of its expansions of orders 1 to `order`: high orders win
    // on narrow sets, low ones on wide sets. The boxes returned are the sets'
    // hulls with D's other variables, which the field reads as constants. A
    // field that reads the time "t" and has no state "t" gets t' = 1, from
    // t = 0. Throw std::invalid_argument for an order below 1 or a T that is
    // not finite, std::runtime_error, naming the time and the box, when no
    // validated step advances the time any more.

    // The enclosure at time T (backward for T < 0) of the solutions from D.
    // Steps follow Jorba and Zou's rule for the tolerance e^(-2 (order - 1))
    // that the order stands for: rho / e^2, rho = min |c_k|^(-1/k) over the
    // orders k = order - 1 and order of the series through the centre, so
    // that its terms shrink like e^(-2k) (order 20 for double precision; low
    // orders control no error). A step is halved while an a priori box
    // fails or the remainder through the centre exceeds that tolerance
    // (relative above 1, absolute below; 1e-15 at least): where the series'
    // last terms happen to be small the rule's guess is far too long.
    domain lohner_integrate(const domain& D, double T, int order);
    // The same, and an enclosure of the Jacobian of the flow's map over D:
    // flow_jacobian[i][j] holds the derivative of the i-th state at T in
    // its value at 0, for every start in D, the states (this field's
    // components, without an added clock) in name order. The product of the
    // steps' Jacobians, so it widens with the steps as interval products do.
    domain lohner_integrate(const domain& D, double T, int order, interval_matrix& flow_jacobian);
    // N + 1 boxes at the times k T / N, k = 0 ... N, in the variable "t",
    // each interval crossed by the steps of the rule above. Nothing is
    // written. Also throws std::invalid_argument for a negative N.
    curve lohner_integrate(const domain& D, double T, int N, int order);

    // Monotone integration of a planar field with the states "x" and "y":
    // N + 1 boxes at the times 0, T/N, ... holding the hull of the validated
    // trajectories of D's four corners in "x" and "y", the flow's
    // sensitivities "axx", "axy", "ayx", "ayy" enclosed over the box and the
    // time "t". Writes the augmented field, every corner box and every pass's
    // box to standard output, appends one box per pass to each of
    // `corner_curves`, and warns on standard error at every time where the
    // sensitivities do not prove the flow order-preserving (the corner hull
    // then need not enclose the reachable set).
    curve monotone_integrate(const domain& D, double T, int N);

private:
    static std::string sensitivity_name(const std::string& j, const std::string& i);
    // Throws std::invalid_argument when two sensitivity names coincide, or
    // one is the name of a state, or of a variable of `box` that the field
    // reads (a parameter that the variational equations would overwrite).
    void check_sensitivity_names(const domain& box = domain()) const;
    // Jorba and Zou's step for the series through X's centre (see integrate).
    double trial_step(const first_order_maps& maps, const domain& X) const;
    // solve_taylor with the field's expressions built once.
    static domain first_order_step(const first_order_maps& maps, const domain& X, double h, const domain& B);
    // integrate(D, T) and integrate(D, T, N) with the maps of this field,
    // which has the clock if it reads the time (with_clock). The adaptive
    // integration moves D's "t" as it is.
    domain adaptive_integration(const first_order_maps& maps, const domain& D, double T);
    curve grid_integration(const first_order_maps& maps, const domain& D, double T, int N);
    // k T / N, the last exactly T: the times of the fixed grids. Consecutive
    // times have one sign and lie within a factor 2 of each other (or the
    // first is 0), so that their difference is exact; nothing overflows.
    static double grid_time(double T, int k, int N);
    // A box B with X + f(B) * test_span within B, found from the hull of X
    // and X + f(X) * growth by at most nine inflations B + f(B) * growth,
    // then ten more each widened by a tenth and an ulp a side.
    bool picard_enclosure(const domain& X, const interval& growth, const interval& test_span, domain& B) const;
    // X, the enclosure of the solutions at the exact elapsed time `elapsed`,
    // moved to time T.
    bool move_to_time(domain& X, const interval& elapsed, double T) const;
};

} // namespace occlp

#endif
