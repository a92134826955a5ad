// An expression tree evaluated in MPFR at a point: the exact value of data
// whose constants are doubles or pi, to the precision set, by a route that shares
// nothing with the interval evaluation under test.
#ifndef OCCLP_MPFR_EVAL_H
#define OCCLP_MPFR_EVAL_H

#include <map>
#include <stdexcept>
#include <string>

#include <mpreal.h>

#include "occlp/expression/expression.h"

namespace occlp {

// Walks the tree recursively from the node index given: each operator node asks for its children's
// values through their indices and combines them, while constants and variables end the descent.
// The expression overload starts the walk at the last node, which it takes as the root. Results
// carry MPFR's working precision, so a caller sets that before the call.
inline mpfr::mpreal mpfr_value(const tree_t& tree, int i, const std::map<std::string, mpfr::mpreal>& at)
{
    using mpfr::mpreal;
    const Node& node = tree.at(static_cast<std::size_t>(i));
    // Children are evaluated only on call, so a leaf or one-argument node never follows an index
    // it doesn't use.
    auto left = [&] { return mpfr_value(tree, node.gauche, at); };
    auto right = [&] { return mpfr_value(tree, node.droite, at); };
    switch (node.type) {
    case 'r':
        // Tested before the inexact flag, so pi is computed at the working precision instead of
        // being read from a double.
        if (is_pi(node)) return mpfr::const_pi();
        if (node.inexact) throw std::invalid_argument("a constant written between doubles");
        return mpreal(node.valeur);
    case 'V': {
        const auto found = at.find(node.nom);
        // A name absent from the map counts as 0 without an error: x+1 with an empty map gives 1.
        return found == at.end() ? mpreal(0) : found->second;
    }
    case '+': return left() + right();
    case '-': return left() - right();
    case '*': return left() * right();
    case '/': return left() / right();
    case 'P':
    case 'W': return mpfr::pow(left(), right());
    case 'm': return mpfr::fmin(left(), right());
    case 'M': return mpfr::fmax(left(), right());
    case 'N': return -left();
    case 'C': return mpfr::cos(left());
    case 'S': return mpfr::sin(left());
    case 'h': return mpfr::cosh(left());
    case 'i': return mpfr::sinh(left());
    case 'T': return mpfr::tan(left());
    case 'A': return mpfr::atan(left());
    case 'E': return mpfr::exp(left());
    case 'L': return mpfr::log(left());
    case 'R': return mpfr::sqrt(left());
    // The child is walked twice, so squares nested three deep evaluate the innermost operand eight
    // times.
    case '2': return left() * left();
    case 'H': return mpfr::tanh(left());
    case 's': return mpfr::asin(left());
    case 'c': return mpfr::acos(left());
    case 'j': return mpfr::asinh(left());
    case 'k': return mpfr::acosh(left());
    case 'a': return mpfr::atanh(left());
    case '|': return mpfr::abs(left());
    case 'g': return mpreal(mpfr::sgn(left()));
    default: throw std::invalid_argument("no value for this node");
    }
}

inline mpfr::mpreal mpfr_value(const expression& e, const std::map<std::string, mpfr::mpreal>& at)
{
    // An empty tree gives index -1, which becomes a huge unsigned value that the checked at()
    // rejects.
    return mpfr_value(e.arbre, static_cast<int>(e.arbre.size()) - 1, at);
}

} // namespace occlp

#endif
