// Interval evaluation of expression trees over boxes.
#include <climits>

#include "expression.h"

namespace {

// The integer power of 'P': the exponent's upper bound truncated toward zero.
// Outside the int range the truncation has no meaning and nothing is claimed.
interval power_by_exponent(const interval& base, const interval& exponent)
{
    if (exponent.isEmpty()) return interval::EMPTY();
    const double n = exponent.sup();
    if (!(n > static_cast<double>(INT_MIN) - 1.0 && n < static_cast<double>(INT_MAX) + 1.0))
        return base.isEmpty() ? base : interval::ENTIRE();
    return power(base, static_cast<int>(n));
}

interval eval(const tree_t& tree, int i, const domain& box)
{
    if (!is_node(tree, i)) return interval::EMPTY();
    const Node& node = tree[i];
    switch (node.type) {
    case '*': return eval(tree, node.gauche, box) * eval(tree, node.droite, box);
    case '/': return eval(tree, node.gauche, box) / eval(tree, node.droite, box);
    case 'C': return cos(eval(tree, node.gauche, box));
    case 'S': return sin(eval(tree, node.gauche, box));
    case 'h': return cosh(eval(tree, node.gauche, box));
    case 'i': return sinh(eval(tree, node.gauche, box));
    case 'N': return interval() - eval(tree, node.gauche, box);
    case 'R': return sqrt(eval(tree, node.gauche, box));
    case 'P': {
        const interval base = eval(tree, node.gauche, box);
        return power_by_exponent(base, eval(tree, node.droite, box));
    }
    case 'E': return exp(eval(tree, node.gauche, box));
    case 'L': return log(eval(tree, node.gauche, box));
    case '+': return eval(tree, node.gauche, box) + eval(tree, node.droite, box);
    case '-': return eval(tree, node.gauche, box) - eval(tree, node.droite, box);
    case 'r': return interval(node.valeur);
    case 'V': return box.at_or_zero(node.nom);
    case 'T': return tan(eval(tree, node.gauche, box));
    case 'A': return atan(eval(tree, node.gauche, box));
    case '2': return sqr(eval(tree, node.gauche, box));
    default: return interval::EMPTY(); // 'p': an operator symbol has no value
    }
}

} // namespace

interval Eval(const tree_t& tree, int index, const domain& box)
{
    rounding_scope upward; // one mode switch for the whole tree
    return eval(tree, index, box);
}

interval expression::Evalue(const domain& box) const
{
    return Eval(arbre, static_cast<int>(arbre.size()) - 1, box);
}
