// The field's enclosures over boxes, its variational equations and listing.
#include "occlp/ode/vector_field.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "occlp/ode/vector_field_maps.h"

namespace occlp {

domain vector_field::f(const domain& D) const
{
    domain result;
    for (const auto& [name, g] : components) result[name] = g.Evalue(D);
    return result;
}

double vector_field::max_norme_f(const domain& D) const
{
    if (components.empty()) return 0.0;
    auto it = components.begin();
    // The first square seeds the sum, so an empty field has to return before this point. The sum
    // is enclosed as one expression: constant components 3 and 4 give sqrt(25) = 5.
    expression squares = it->second.pow(2);
    for (++it; it != components.end(); ++it) squares = squares + it->second.pow(2);
    return std::sqrt(squares.Evalue(D).sup());
}

domain vector_field::f0_1(const domain& D, double h) const { return first_order_maps(*this).euler(D, h); }

domain vector_field::f2(const domain& D) const { return first_order_maps(*this).second_derivative(D); }

// The state comes first and the initial value second, with no separator, so different pairs can
// share a name: (p, qp) and (pq, p) both give apqp.
std::string vector_field::sensitivity_name(const std::string& j, const std::string& i) { return "a" + j + i; }

void vector_field::check_sensitivity_names(const domain& box) const
{
    std::map<std::string, std::pair<std::string, std::string>> taken;
    for (const auto& entry_i : components) {
        for (const auto& entry_j : components) {
            const std::string& i = entry_i.first;
            const std::string& j = entry_j.first;
            const std::string name = sensitivity_name(j, i);
            if (components.count(name))
                throw std::invalid_argument("the sensitivity of the state \"" + j + "\" to \"" + i +
                                            "\" would be named \"" + name + "\", which is a state: rename that state");
            // A box variable that the field does not read may share the name. With the default
            // empty box this test never fires.
            if (box.count(name) && reads(name))
                throw std::invalid_argument("the sensitivity of the state \"" + j + "\" to \"" + i +
                                            "\" would be named \"" + name +
                                            "\", which is a variable of the box that the field reads: rename it");
            // emplace leaves an existing entry in place, so on a clash `other` still holds the
            // earlier pair for the message.
            const auto [other, inserted] = taken.emplace(name, std::make_pair(j, i));
            if (!inserted)
                throw std::invalid_argument("the sensitivities of \"" + j + "\" to \"" + i + "\" and of \"" +
                                            other->second.first + "\" to \"" + other->second.second +
                                            "\" would both be named \"" + name + "\": rename a state");
        }
    }
}

vector_field vector_field::d() const
{
    // This has to precede the loops: assigning to variational.components under a clashing name
    // would silently replace another equation.
    check_sensitivity_names();
    std::map<std::string, expression> field = components; // derive memoises
    vector_field variational;
    for (const auto& entry_i : components) {
        const std::string& i = entry_i.first;
        for (auto& [j, g_j] : field) {
            expression a;
            for (const auto& entry_k : components) {
                const std::string& k = entry_k.first;
                // For x' = y and y' = -x, the component axy sums 0 * axy and 1 * ayy, with i = y
                // fixed and k running over x and y.
                const expression term =
                    expression::combined('*', g_j.derive(k), expression::variable(sensitivity_name(k, i)));
                a = a.arbre.empty() ? term : expression::combined('+', a, term);
            }
            // The listing shows the text as it always read: a negative
            // constant as a negation, as the text parses. The tree stays exact.
            expression listed(a.chaine);
            listed.Simplify();
            a.chaine = listed.chaine;
            variational.components[sensitivity_name(j, i)] = a;
        }
    }
    return variational;
}

domain vector_field::identite() const
{
    check_sensitivity_names();
    domain identity;
    for (const auto& entry_i : components)
        for (const auto& entry_j : components)
            identity[sensitivity_name(entry_j.first, entry_i.first)] =
                interval(entry_j.first == entry_i.first ? 1.0 : 0.0);
    return identity;
}

bool vector_field::reads(const std::string& name) const
{
    // The test looks at the tree, not at the value: in t - t the variable still counts as long as
    // its node is there.
    for (const auto& entry : components)
        for (const Node& node : entry.second.arbre)
            if (node.type == 'V' && node.nom == name) return true;
    return false;
}

bool vector_field::reads_time() const { return reads("t"); }

vector_field vector_field::with_clock() const
{
    const auto time = components.find("t");
    if (time != components.end()) {
        const tree_t& rate = time->second.arbre;
        // A tree of several nodes is refused even if its value is 1, since only a lone constant
        // node is accepted.
        if (!(rate.size() == 1 && is_exactly(rate[0], 1.0)))
            throw std::invalid_argument("the state \"t\" is the time: its derivative must be 1, not " +
                                        time->second.chaine);
    }
    // Only the components are carried over; the clocked field starts with empty corner_curves and
    // a_priori.
    vector_field clocked;
    clocked.components = components;
    if (time == components.end() && reads_time()) clocked.components["t"] = expression::constant(1.0);
    return clocked;
}

// For k from 0 to N, dividing k by N first keeps the product within T in magnitude: T = 8, k = 1,
// N = 4 gives 8 * 0.25 = 2. For N = 0 and k = 0 the first branch avoids 0 / 0.
double vector_field::grid_time(double T, int k, int N) { return k == N ? T : T * (static_cast<double>(k) / N); }

vector_field vector_field::direct_sum(const vector_field& G) const
{
    // The copy also keeps this field's corner_curves and a_priori, and takes none of G's.
    vector_field sum = *this;
    for (const auto& [name, g] : G.components) sum.components[name] = g;
    return sum;
}

void vector_field::out() const
{
    std::cout << '\n';
    for (const auto& [name, g] : components) std::cout << name << ':' << g.chaine << '\n';
}

} // namespace occlp
