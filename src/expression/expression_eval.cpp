// Interval evaluation of expression trees over boxes.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

#ifdef OCCLP_CHECK_ENCLOSURES
// Checked builds stop where an empty result would pass for an enclosure:
// these kinds are defined wherever their operands are, so from non-empty
// operands they give an enclosure, never the empty set (a division by an
// interval holding 0 gives unbounded ends, 0 * inf the whole line).
void check_enclosure(char type, const interval& result, const interval& a, const interval& b)
{
    const bool defined_everywhere = std::string("+-*/NCShiTA2EHj|gmM").find(type) != std::string::npos;
    if (defined_everywhere && result.isEmpty() && !a.isEmpty() && !b.isEmpty()) {
        std::fprintf(stderr, "occlp: an empty interval from defined operands at a node '%c'\n", type);
        std::abort();
    }
}
#else
void check_enclosure(char, const interval&, const interval&, const interval&) {}
#endif

interval unary(char type, const interval& a)
{
    switch (type) {
    case 'C': return cos(a);
    case 'S': return sin(a);
    case 'h': return cosh(a);
    case 'i': return sinh(a);
    case 'N': return interval() - a;
    case 'R': return sqrt(a);
    case 'E': return exp(a);
    case 'L': return log(a);
    case 'T': return tan(a);
    case 'A': return atan(a);
    case '2': return sqr(a);
    case 'H': return tanh(a);
    case 's': return asin(a);
    case 'c': return acos(a);
    case 'j': return asinh(a);
    case 'k': return acosh(a);
    case 'a': return atanh(a);
    case '|': return abs(a);
    case 'g': return sign(a);
    default: return interval::EMPTY();
    }
}

interval binary(char type, const interval& a, const interval& b)
{
    switch (type) {
    case '*': return a * b;
    case '/': return a / b;
    case '+': return a + b;
    case '-': return a - b;
    case 'P':
    case 'W': return power_by_exponent(a, b);
    case 'm': return min(a, b);
    case 'M': return max(a, b);
    default: return interval::EMPTY();
    }
}

interval eval(const tree_t& tree, int i, const domain& box, int depth)
{
    if (!is_node(tree, i)) return interval::EMPTY();
    check_depth(depth++);
    const Node& node = tree[i];
    if (node.type == 'r') return constant_enclosure(node);
    if (node.type == 'V') return box.at_or_zero(node.nom);
    if (is_unary_kind(node.type)) {
        const interval a = eval(tree, node.gauche, box, depth);
        const interval result = unary(node.type, a);
        check_enclosure(node.type, result, a, a);
        return result;
    }
    if (is_binary_kind(node.type)) {
        const interval a = eval(tree, node.gauche, box, depth), b = eval(tree, node.droite, box, depth);
        const interval result = binary(node.type, a, b);
        check_enclosure(node.type, result, a, b);
        return result;
    }
    return interval::EMPTY(); // 'p': an operator symbol has no value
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
