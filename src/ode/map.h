// Map: a vector-valued function of named variables, one expression per named
// component; and expression_matrix, the Jacobian of a Map.
#ifndef OCCLP_MAP_H
#define OCCLP_MAP_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"
#include "occlp/interval/domain.h"

namespace occlp {

class vector_field;

class expression_matrix {
public:
    std::vector<std::string> rows;
    std::vector<std::string> columns;
    std::map<std::string, std::map<std::string, expression>> entries;
};

class Map {
public:
    std::map<std::string, expression> components;
    // The component names.
    std::set<std::string> dependent_variables;
    // The variables used by the components. Kept up to date on insertion, not
    // recomputed: replacing a component removes its old variables even when
    // another component still uses them.
    std::set<std::string> independent_variables;

    Map() = default;
    // Components named y0, y1, ... in list order.
    explicit Map(const std::vector<expression>& list);
    // One component, named y0.
    explicit Map(const expression& e);

    // Stores e under "y" + the number of component names before the call.
    void add(const expression& e);
    // Replaces the component `name`, removing the old component's variables
    // from the independent variables and adding e's.
    void set_component(const std::string& name, const expression& e);
    // A copy of the component; a missing one is stored empty (but not added
    // to the dependent variables) and returned.
    expression get_component(const std::string& name);

    // Each component enclosed over the box, under its name.
    domain evalue(const domain& box) const;
    // Entry (y, x) is the partial derivative of component y with respect to
    // the independent variable x.
    expression_matrix differentielle();
    // The Lie derivative along g: component y becomes
    // 0 + g_x1 * dy/dx1 + g_x2 * dy/dx2 + ... over the independent variables.
    Map derive(Map g);
    // Derived n times along g; an unchanged copy for n <= 0.
    Map derive(const Map& g, int n);
    // The interval Taylor coefficients of orders 0 to `order`, in time, of
    // each component along the solutions of F that start in the box.
    taylor derive(const vector_field& F, int order, const domain& box) const;
    // The variable sets and components on standard output.
    void out() const;
};

} // namespace occlp

#endif
