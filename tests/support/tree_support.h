// Helpers shared by the tests of expressions and what is built on them:
// compact tree text and random expressions.
#ifndef OCCLP_TREE_SUPPORT_H
#define OCCLP_TREE_SUPPORT_H

#include <random>
#include <sstream>
#include <string>

#include "occlp/expression/expression_tree.h"

namespace occlp {

// One word per node: "r1", "Vx", "px", "N(0)", "+(2,3)".
inline std::string tree_text(const tree_t& tree)
{
    std::ostringstream out;
    for (std::size_t k = 0; k < tree.size(); ++k) {
        const Node& n = tree[k];
        if (k) out << ' ';
        if (n.type == 'r')
            out << 'r' << n.valeur;
        else if (n.type == 'V' || n.type == 'p')
            out << n.type << n.nom;
        else if (is_unary_kind(n.type))
            out << n.type << '(' << n.gauche << ')';
        else
            out << n.type << '(' << n.gauche << ',' << n.droite << ')';
    }
    return out.str();
}

// A random expression in x and y built from functions defined and smooth
// everywhere, so that the mean-value form applies on every box.
inline std::string random_smooth_text(std::mt19937& rng, int depth)
{
    std::uniform_int_distribution<int> pick(0, depth > 0 ? 11 : 2);
    switch (pick(rng)) {
    case 0: return "x";
    case 1: return "y";
    case 2: return std::to_string(std::uniform_int_distribution<int>(1, 9)(rng));
    case 3: return "(" + random_smooth_text(rng, depth - 1) + "+" + random_smooth_text(rng, depth - 1) + ")";
    case 4: return "(" + random_smooth_text(rng, depth - 1) + "-" + random_smooth_text(rng, depth - 1) + ")";
    case 5: return "(" + random_smooth_text(rng, depth - 1) + "*" + random_smooth_text(rng, depth - 1) + ")";
    case 6:
        return "(" + random_smooth_text(rng, depth - 1) + ")^" +
               std::to_string(std::uniform_int_distribution<int>(2, 4)(rng));
    case 7: return "sin(" + random_smooth_text(rng, depth - 1) + ")";
    case 8: return "cos(" + random_smooth_text(rng, depth - 1) + ")";
    case 9: return "exp(" + random_smooth_text(rng, depth - 1) + "/4)";
    case 10: return "sqrt(1+(" + random_smooth_text(rng, depth - 1) + ")^2)";
    default: return random_smooth_text(rng, depth - 1) + "/(2+(" + random_smooth_text(rng, depth - 1) + ")^2)";
    }
}

} // namespace occlp

#endif
