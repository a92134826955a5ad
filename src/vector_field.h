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
#include <map>
#include <string>
#include <vector>

#include "domain.h"
#include "expression.h"

class curve {
public:
    std::vector<domain> boxes;
};

class vector_field {
public:
    // The trajectories of the four corners of the initial box during a
    // monotone integration: (lower x, lower y), (upper x, lower y),
    // (upper x, upper y), (lower x, upper y). Only appended to.
    std::array<curve, 4> corner_curves;
    // The a priori enclosure accepted by the last successful validation.
    domain a_priori;
    // For each state, its time derivative.
    std::map<std::string, expression> components;

    // Enclosures over a box.

    // Each component's natural interval extension.
    domain f(const domain& D) const;
    // An upper bound of the Euclidean norm of the field over D: the square
    // root, in doubles, of the upper bound of the enclosure of g1^2 + g2^2 +
    // ...; 0 for a field without components.
    double max_norme_f(const domain& D) const;
    // The Euler map x + h g(x) in centred form, for each component. h is
    // written as text with six significant digits and parsed, so the step
    // used is h rounded to six significant digits.
    domain f0_1(const domain& D, double h) const;
    // x'' = Df(x) f(x): for each component i, the enclosure of
    // 0 + sum_j dg_i/dx_j * g_j.
    domain f2(const domain& D) const;

    // New fields and values.

    // The variational equations: component "a" + j + i is
    // sum_k dg_j/dx_k * a_ki, the sensitivity of state j to the initial
    // value of state i, parsed from text and simplified.
    vector_field d() const;
    // The identity matrix as the initial value of the variables of d():
    // "a" + j + i is [1, 1] when j = i and [0, 0] otherwise.
    domain identite() const;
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
};

#endif
