// Interval evaluation of expression trees over boxes.
#include <climits>
#include <cmath>

#include "occlp/expression/expression.h"
#include "occlp/expression/expression_walk.h"

namespace occlp {

namespace {

bool in_int_range(double n) { return n > static_cast<double>(INT_MIN) - 1.0 && n < static_cast<double>(INT_MAX) + 1.0; }

// A point integer exponent is the integer power, exact in sign for every
// base; any other exponent the real power, defined where the base is
// positive. An exponent that holds integers (a constant written between two
// doubles, 1e300 - 1) makes negative bases count too: with one integer n,
// the integer power joins the real one; with more, or an integer outside the
// int range, nothing is claimed.
interval power_by_exponent(const interval& base, const interval& exponent)
{
    if (exponent.isEmpty() || base.isEmpty()) return interval::EMPTY();
    const double n = exponent.inf();
    if (exponent.isPoint() && std::trunc(n) == n) {
        if (!in_int_range(n)) return interval::ENTIRE();
        return power(base, static_cast<int>(n));
    }
    const double first = std::ceil(exponent.inf()), last = std::floor(exponent.sup());
    if (base.inf() >= 0.0 || first > last) return pow(base, exponent);
    if (first != last || !in_int_range(first)) return interval::ENTIRE();
    return hull(power(base, static_cast<int>(first)), pow(base, exponent));
}

interval eval(const tree_t& tree, int i, const domain& box, int depth)
{
    if (!is_node(tree, i)) return interval::EMPTY();
    check_depth(depth++);
    const Node& node = tree[i];
    switch (node.type) {
    case '*': return eval(tree, node.gauche, box, depth) * eval(tree, node.droite, box, depth);
    case '/': return eval(tree, node.gauche, box, depth) / eval(tree, node.droite, box, depth);
    case 'C': return cos(eval(tree, node.gauche, box, depth));
    case 'S': return sin(eval(tree, node.gauche, box, depth));
    case 'h': return cosh(eval(tree, node.gauche, box, depth));
    case 'i': return sinh(eval(tree, node.gauche, box, depth));
    case 'N': return interval() - eval(tree, node.gauche, box, depth);
    case 'R': return sqrt(eval(tree, node.gauche, box, depth));
    case 'P': {
        const interval base = eval(tree, node.gauche, box, depth);
        return power_by_exponent(base, eval(tree, node.droite, box, depth));
    }
    case 'E': return exp(eval(tree, node.gauche, box, depth));
    case 'L': return log(eval(tree, node.gauche, box, depth));
    case '+': return eval(tree, node.gauche, box, depth) + eval(tree, node.droite, box, depth);
    case '-': return eval(tree, node.gauche, box, depth) - eval(tree, node.droite, box, depth);
    case 'r': return constant_enclosure(node);
    case 'V': return box.at_or_zero(node.nom);
    case 'T': return tan(eval(tree, node.gauche, box, depth));
    case 'A': return atan(eval(tree, node.gauche, box, depth));
    case '2': return sqr(eval(tree, node.gauche, box, depth));
    default: return interval::EMPTY(); // 'p': an operator symbol has no value
    }
}

} // namespace

interval Eval(const tree_t& tree, int index, const domain& box)
{
    return walk_any_depth(tree, [&] {
        rounding_scope upward; // one mode switch for the whole tree, on the thread that walks it
        return eval(tree, index, box, 0);
    });
}

interval expression::Evalue(const domain& box) const { return Eval(arbre, static_cast<int>(arbre.size()) - 1, box); }

} // namespace occlp
