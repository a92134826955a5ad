/*
 * Flattens an expression tree into a list of steps and evaluates it with plain doubles. The
 * constructor checks the order of the nodes and resolves variable names to positions in the point,
 * so a call does no name lookup. A call then runs through the steps once, front to back, each
 * reading the results of earlier steps from values_ and storing its own there. That buffer belongs
 * to the object and is rewritten by every call, so calls on one object must not overlap.
 */
#include "occlp/expression/point_function.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace occlp {

point_function::point_function(const expression& e, const std::vector<std::string>& variables)
{
    const tree_t& tree = e.arbre;
    if (tree.empty()) throw std::invalid_argument("point_function: an empty expression");
    // The stored order has every operand before its node: one pass in that
    // order evaluates the tree without recursion.
    for (std::size_t k = 0; k < tree.size(); ++k) {
        const Node& node = tree[k];
        if (node.type == 'p') throw std::invalid_argument("point_function: an operator symbol is no function");
        // The evaluation relies on this check: a step at index 3 may read slots 0 to 2, which the
        // current call has already filled. An index of -1 means no operand; other negative indices
        // are rejected by is_node.
        for (const int operand : {node.gauche, node.droite})
            if (operand != -1 && (!is_node(tree, operand) || operand >= static_cast<int>(k)))
                throw std::invalid_argument("point_function: an operand stands after its node");
        step s{node.type, node.gauche, node.droite, -1, node.valeur};
        if (node.type == 'V') {
            // If a name is listed twice, its first position is used.
            const auto at = std::find(variables.begin(), variables.end(), node.nom);
            s.variable = at == variables.end() ? -1 : static_cast<int>(at - variables.begin());
        }
        steps_.push_back(s);
    }
    values_.resize(steps_.size());
}

double point_function::operator()(const double* point) const
{
    for (std::size_t k = 0; k < steps_.size(); ++k) {
        const step& s = steps_[k];
        const double a = s.left >= 0 ? values_[s.left] : 0.0, b = s.right >= 0 ? values_[s.right] : 0.0;
        double v = 0.0;
        switch (s.kind) {
        case 'V': v = s.variable >= 0 ? point[s.variable] : 0.0; break;
        case 'r': v = s.value; break;
        case '+': v = a + b; break;
        case '-': v = a - b; break;
        case '*': v = a * b; break;
        case '/': v = a / b; break;
        case 'P':
        case 'W': v = std::pow(a, b); break;
        // An undefined operand (NaN) stays undefined, which fmin would hide.
        case 'm': v = (a <= b || a != a) ? a : b; break;
        // If only b is NaN, as in max(2, NaN), the comparison is false and b is returned, so NaN
        // passes through from either side.
        case 'M': v = (a >= b || a != a) ? a : b; break;
        case 'N': v = -a; break;
        case 'C': v = std::cos(a); break;
        case 'S': v = std::sin(a); break;
        case 'h': v = std::cosh(a); break;
        case 'i': v = std::sinh(a); break;
        case 'T': v = std::tan(a); break;
        case 'A': v = std::atan(a); break;
        case 'E': v = std::exp(a); break;
        // A NaN operand fails the comparison too and gives NaN; zero passes it and gives minus
        // infinity.
        case 'L': v = a >= 0.0 ? std::log(a) : std::nan(""); break;
        case 'R': v = a >= 0.0 ? std::sqrt(a) : std::nan(""); break;
        case '2': v = a * a; break;
        case 'H': v = std::tanh(a); break;
        case 's': v = std::asin(a); break;
        case 'c': v = std::acos(a); break;
        case 'j': v = std::asinh(a); break;
        case 'k': v = std::acosh(a); break;
        case 'a': v = std::atanh(a); break;
        case '|': v = std::fabs(a); break;
        // Zero and NaN fail both comparisons and are returned unchanged.
        case 'g': v = a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : a; break;
        // The constructor does not check for unknown kinds, so they are reported only here, at the
        // first evaluation.
        default: throw std::invalid_argument(std::string("point_function: no rule for a node '") + s.kind + "'");
        }
        values_[k] = v;
    }
    // The root is stored last, so the last slot holds the value of the whole expression.
    return values_.back();
}

} // namespace occlp
