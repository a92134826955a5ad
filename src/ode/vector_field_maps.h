// first_order_maps: the expressions of a field's first-order validated step,
// built once on the components' own trees and evaluated at every step: each
// component's slopes, for the Euler map x + h g(x) in centred form, and its
// second time derivative x'' = Dg(x) g(x), for the Lagrange remainder.
#ifndef OCCLP_VECTOR_FIELD_MAPS_H
#define OCCLP_VECTOR_FIELD_MAPS_H

#include <string>
#include <utility>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/interval/domain.h"

namespace occlp {

class vector_field;

class first_order_maps {
public:
    explicit first_order_maps(const vector_field& F);

    // For each state, the Euler map x + h g(x) in the mean-value form
    // E(c) + sum_v (D_v - c_v) dE/dv(D), c the centre of D, with h an exact
    // constant: the centred form of the tree x + h g (the natural extension
    // where an exponent depends on a variable). Throws std::invalid_argument
    // for an h that is not finite.
    domain euler(const domain& D, double h) const;
    // For each state i, the enclosure of sum_j dg_i/dx_j g_j over D.
    domain second_derivative(const domain& D) const;
    // An upper bound of the row-sum norm max_i sum_j |dg_i/dx_j| of the
    // field's Jacobian over D, the states being the components.
    double jacobian_norm(const domain& D) const;

private:
    struct component {
        std::string name;
        expression g;
        // A power with a variable exponent: the slopes are not used.
        bool natural_extension = false;
        // dg/dv for every variable v of the Euler map, in name order, and
        // whether v is a state.
        std::vector<std::pair<std::string, expression>> slopes;
        std::vector<bool> slope_of_state;
        expression second;
    };
    std::vector<component> components_;
};

} // namespace occlp

#endif
