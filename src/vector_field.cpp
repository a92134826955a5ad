// The field's enclosures over boxes, its variational equations and listing.
#include "vector_field.h"

#include <cmath>
#include <iostream>
#include <sstream>

domain vector_field::f(const domain& D) const
{
    domain result;
    for (const auto& [name, g] : components) result[name] = g.Evalue(D);
    return result;
}

double vector_field::max_norme_f(const domain& D) const
{
    // The sum below starts from the first component, so an empty field has to return here.
    if (components.empty()) return 0.0;
    auto it = components.begin();
    expression squares = it->second.pow(2);
    for (++it; it != components.end(); ++it) squares = squares + it->second.pow(2);
    return std::sqrt(squares.Evalue(D).sup());
}

domain vector_field::f0_1(const domain& D, double h) const
{
    std::ostringstream step_text;
    step_text << h;
    const expression H(step_text.str());
    domain result;
    for (const auto& [name, g] : components) {
        // Step and field form one expression, so that the centred form sees how they depend on
        // each other. For x' = -x, h = 0.5 and x in [0, 1], adding separate enclosures gives
        // [-0.5, 1], while the map's true range is [0, 0.5].
        expression euler = expression(name) + H * g;
        result[name] = euler.forme_centre(D);
    }
    return result;
}

domain vector_field::f2(const domain& D) const
{
    domain result;
    for (const auto& [name_i, g_i] : components) {
        expression gi = g_i; // derive memoises
        expression S("0");
        // The sum is built as an expression and evaluated once. For x' = v, v' = -x, the x
        // component is 0 + 1 * (-x) + 0 * v, which is -x.
        for (const auto& [name_j, g_j] : components) S = S + gi.derive(name_j) * g_j;
        result[name_i] = S.Evalue(D);
    }
    return result;
}

// The result holds only the "a" variables, yet its expressions still refer to the states. To
// integrate it, join it with this field through direct_sum and start from identite().
vector_field vector_field::d() const
{
    std::map<std::string, expression> field = components; // derive memoises
    vector_field variational;
    for (const auto& entry_i : components) {
        const std::string& i = entry_i.first;
        for (auto& [j, g_j] : field) {
            std::string text;
            for (const auto& entry_k : components) {
                const std::string& k = entry_k.first;
                // The parentheses keep a derivative that is itself a sum whole under the product.
                // With states x and y, the component "ayx" becomes (dgy/dx)*axx+(dgy/dy)*ayx.
                text += (text.empty() ? "(" : "+(") + g_j.derive(k).chaine + ")*a" + k + i;
            }
            expression a(text);
            a.Simplify();
            variational.components["a" + j + i] = a;
        }
    }
    return variational;
}

domain vector_field::identite() const
{
    domain identity;
    for (const auto& entry_i : components)
        for (const auto& entry_j : components)
            identity["a" + entry_j.first + entry_i.first] = interval(entry_j.first == entry_i.first ? 1.0 : 0.0);
    return identity;
}

vector_field vector_field::direct_sum(const vector_field& G) const
{
    vector_field sum = *this;
    for (const auto& [name, g] : G.components) sum.components[name] = g;
    return sum;
}

void vector_field::out() const
{
    std::cout << '\n';
    for (const auto& [name, g] : components) std::cout << name << ':' << g.chaine << '\n';
}
