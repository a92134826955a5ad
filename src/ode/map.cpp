/*
 * Stores named expressions and computes from them enclosures over a box, the Jacobian and Lie
 * derivatives. The insertions update the components and the two name sets together, and the later
 * walks follow those sets, so a variable absent from independent_variables gets no Jacobian column
 * and adds nothing to a Lie derivative. The sets are sorted, which puts rows, columns and sums in
 * name order.
 */
#include "occlp/ode/map.h"

#include <iostream>

namespace occlp {

Map::Map(const std::vector<expression>& list)
{
    for (const expression& e : list) add(e);
}

Map::Map(const expression& e) { add(e); }

void Map::add(const expression& e)
{
    const std::string name = "y" + std::to_string(dependent_variables.size());
    dependent_variables.insert(name);
    components[name] = e;
    independent_variables.insert(e.variables.begin(), e.variables.end());
}

void Map::set_component(const std::string& name, const expression& e)
{
    for (const std::string& v : components[name].variables) independent_variables.erase(v);
    dependent_variables.insert(name);
    components[name] = e;
    independent_variables.insert(e.variables.begin(), e.variables.end());
}

expression Map::get_component(const std::string& name) { return components[name]; }

domain Map::evalue(const domain& box) const
{
    domain result;
    // Going by dependent_variables passes over the empty entries that get_component may have left
    // in components, which hold no expression to evaluate.
    for (const std::string& y : dependent_variables) result[y] = components.at(y).Evalue(box);
    return result;
}

expression_matrix Map::differentielle()
{
    expression_matrix jacobian;
    for (const std::string& y : dependent_variables)
        for (const std::string& x : independent_variables) jacobian.entries[y][x] = components[y].derive(x);
    jacobian.rows.assign(dependent_variables.begin(), dependent_variables.end());
    jacobian.columns.assign(independent_variables.begin(), independent_variables.end());
    return jacobian;
}

Map Map::derive(Map g)
{
    Map result = *this;
    for (const std::string& y : dependent_variables) {
        expression sum("0");
        // For a component x * x and g_x = 3 this builds 0 + 3 * 2x, up to how derive writes it.
        // get_component may insert into g, so it needs a g it can modify, here a private copy.
        for (const std::string& x : independent_variables) sum = sum + g.get_component(x) * components[y].derive(x);
        result.components[y] = sum;
    }
    return result;
}

Map Map::derive(const Map& g, int n)
{
    Map result = *this;
    for (int k = 0; k < n; ++k) result = result.derive(g);
    return result;
}

void Map::out() const
{
    std::cout << "cardinal of independent variables : " << independent_variables.size() << '\n';
    for (const std::string& x : independent_variables) std::cout << x << '\n';
    std::cout << "cardinal of dependent variables : " << dependent_variables.size() << '\n';
    for (const std::string& y : dependent_variables) std::cout << y << '\n';
    for (const std::string& y : dependent_variables) std::cout << y << " : " << components.at(y).chaine << '\n';
}

} // namespace occlp
