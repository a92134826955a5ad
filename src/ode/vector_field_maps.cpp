// The first-order step's expressions, built once per field.
#include "occlp/ode/vector_field_maps.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "occlp/ode/vector_field.h"

namespace occlp {

first_order_maps::first_order_maps(const vector_field& F)
{
    for (const auto& [name, g_i] : F.components) {
        component c;
        c.name = name;
        c.g = g_i;
        // The Euler map's variables, as its centred form takes them: the
        // state and g's variables outside exponents.
        std::set<std::string> names = variables2eq(g_i.arbre, static_cast<int>(g_i.arbre.size()) - 1);
        names.insert(name);
        c.natural_extension = has_variable_exponent(g_i.arbre);
        for (const std::string& v : names) {
            c.slopes.emplace_back(v, c.g.derive(v));
            c.slope_of_state.push_back(F.components.count(v) != 0 && v != "t"); // the clock is no state to amplify
        }
        for (const auto& [name_j, g_j] : F.components) {
            const expression term = expression::combined('*', c.g.derive(name_j), g_j);
            c.second = c.second.arbre.empty() ? term : expression::combined('+', c.second, term);
        }
        components_.push_back(std::move(c));
    }
}

domain first_order_maps::euler(const domain& D, double h) const
{
    if (!std::isfinite(h)) throw std::invalid_argument("f0_1: the step " + constant_text(h) + " is not finite");
    const interval step(h);
    domain result;
    if (components_.empty()) return result;
    const domain centre = D.center();
    for (const component& c : components_) {
        if (c.natural_extension) {
            result[c.name] = D.at_or_zero(c.name) + step * c.g.Evalue(D);
            continue;
        }
        interval value = centre.at_or_zero(c.name) + step * c.g.Evalue(centre);
        for (const auto& [v, slope] : c.slopes) {
            // d(x + h g)/dv = [v is x] + h dg/dv, grouped as the centred form of the tree groups it.
            const interval g_slope = step * slope.Evalue(D);
            const interval euler_slope = v == c.name ? interval(1.0) + g_slope : g_slope;
            value = value + (D.at_or_zero(v) - centre.at_or_zero(v)) * euler_slope;
        }
        result[c.name] = value;
    }
    return result;
}

domain first_order_maps::second_derivative(const domain& D) const
{
    domain result;
    for (const component& c : components_) result[c.name] = c.second.Evalue(D);
    return result;
}

double first_order_maps::jacobian_norm(const domain& D) const
{
    double norm = 0.0;
    for (const component& c : components_) {
        double row = 0.0;
        for (std::size_t k = 0; k < c.slopes.size(); ++k)
            if (c.slope_of_state[k]) row += c.slopes[k].second.Evalue(D).mag();
        norm = std::fmax(norm, row);
    }
    return norm;
}

} // namespace occlp
