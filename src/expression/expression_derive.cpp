// Symbolic differentiation into arbre_derive.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/expression_walk.h"

namespace occlp {

namespace {

// Whether a node of the subtree rooted at i is the variable v, exponents
// included (which the variable sets skip).
bool mentions(const tree_t& tree, int i, const std::string& v)
{
    std::vector<int> pending = {i};
    std::vector<char> seen(tree.size(), 0);
    while (!pending.empty()) {
        const int k = pending.back();
        pending.pop_back();
        if (!is_node(tree, k) || seen[k]) continue;
        seen[k] = 1;
        const Node& node = tree[k];
        if (node.type == 'V' && node.nom == v) return true;
        if (is_unary_kind(node.type) || is_binary_kind(node.type)) pending.push_back(node.gauche);
        if (is_binary_kind(node.type)) pending.push_back(node.droite);
    }
    return false;
}

// Whether n - 1 is a double: the power rule's exponent n - 1 is then a
// constant node, else the node n - 1 itself (x^0.1 would get 0.1 - 1
// rounded). Knuth's two-sum: the rounding error of the subtraction is 0.
bool one_less_is_exact(double n)
{
    const double sum = n + -1.0;
    const double one_part = sum - n;
    const double n_part = sum - one_part;
    return std::isfinite(sum) && (n - n_part) + (-1.0 - one_part) == 0.0;
}

int append(char type, int gauche = -1, int droite = -1) { return append_to_derivation(type, gauche, droite); }

int append_constant(double value) { return append_to_derivation('r', -1, -1, value); }

// The steps of each rule run in a fixed order, which fixes the order of the
// nodes in arbre_derive (and so the numbers that DOT output shows).
int derive(const tree_t& tree, int i, const std::string& v, int depth)
{
    if (!is_node(tree, i)) return -1;
    check_depth(depth);
    const Node& node = tree[i];
    const int u = node.gauche;
    const int w = node.droite;
    auto D = [&](int x) { return derive(tree, x, v, depth + 1); };
    auto K = [&](int x) { return copy_subtree(tree, x, depth + 1); };

    switch (node.type) {
    case 'r': return append_constant(0.0);
    case 'V': return append_constant(node.nom == v ? 1.0 : 0.0);
    // The operator symbol d/dv is a constant coefficient-wise, so the
    // derivative of c * d/dv is c' * d/dv.
    case 'p': return append_constant(0.0);
    case '+': {
        const int a = D(u), b = D(w);
        return append('+', a, b);
    }
    case '-': {
        const int a = D(u), b = D(w);
        return append('-', a, b);
    }
    case '*': {
        const int a = D(u), b = K(w);
        const int p = append('*', a, b);
        const int c = K(u), d = D(w);
        const int q = append('*', c, d);
        return append('+', p, q);
    }
    case '/': {
        const int a = D(u), b = K(w);
        const int p = append('*', a, b);
        const int c = K(u), d = D(w);
        const int q = append('*', c, d);
        const int m = append('-', p, q);
        const int t = append_constant(2.0);
        const int s = append('P', b, t); // the divisor's copy serves twice
        return append('/', m, s);
    }
    case 'N': return append('N', D(u));
    case 'S': {
        const int a = D(u), c = K(u);
        return append('*', a, append('C', c));
    }
    case 'C': {
        const int a = D(u), c = K(u);
        const int s = append('S', c);
        return append('*', a, append('N', s));
    }
    case 'h': {
        const int a = D(u), c = K(u);
        return append('*', a, append('i', c));
    }
    case 'i': {
        const int a = D(u), c = K(u);
        return append('*', a, append('h', c));
    }
    case 'E': {
        const int a = D(u), c = K(u);
        return append('*', a, append('E', c));
    }
    case 'L': {
        const int a = D(u), c = K(u);
        return append('/', a, c);
    }
    case 'R': {
        const int a = D(u), c = K(u);
        const int r = append('R', c);
        const int t = append_constant(2.0);
        const int m = append('*', t, r);
        return append('/', a, m);
    }
    case 'T': { // u' (1 + tan^2 u)
        const int a = D(u), c = K(u);
        const int s = append('2', append('T', c));
        const int o = append_constant(1.0);
        return append('*', a, append('+', o, s));
    }
    case 'A': { // u' / (1 + u^2)
        const int a = D(u), c = K(u);
        const int s = append('2', c);
        const int o = append_constant(1.0);
        return append('/', a, append('+', o, s));
    }
    case 'H': { // u' (1 - tanh^2 u)
        const int a = D(u), c = K(u);
        const int s = append('2', append('H', c));
        const int o = append_constant(1.0);
        return append('*', a, append('-', o, s));
    }
    case 's': // u' / sqrt(1 - u^2), and its negation for acos
    case 'c': {
        const int a = D(u), c = K(u);
        const int o = append_constant(1.0);
        const int q = append('/', a, append('R', append('-', o, append('2', c))));
        return node.type == 's' ? q : append('N', q);
    }
    case 'j': { // u' / sqrt(u^2 + 1)
        const int a = D(u), c = K(u);
        const int o = append_constant(1.0);
        return append('/', a, append('R', append('+', append('2', c), o)));
    }
    case 'k': { // u' / sqrt(u^2 - 1)
        const int a = D(u), c = K(u);
        const int o = append_constant(1.0);
        return append('/', a, append('R', append('-', append('2', c), o)));
    }
    case 'a': { // u' / (1 - u^2)
        const int a = D(u), c = K(u);
        const int o = append_constant(1.0);
        return append('/', a, append('-', o, append('2', c)));
    }
    // abs, min and max have slopes almost everywhere, and their derivatives
    // are those slopes, through sign: over a box where the kink may lie the
    // enclosure of sign holds both sides' slopes (abs' over [-1, 2] is
    // [-1, 1]); where an argument is 0 on a whole region its own derivative
    // is 0 there. That keeps mean-value forms and integral remainders sound.
    case '|': { // u' sign(u)
        const int a = D(u), c = K(u);
        return append('*', a, append('g', c));
    }
    // min(u, w)' = u' + (1 + sign(u - w)) / 2 (w' - u'), which is u' where
    // u < w and w' where u > w; max(u, w)' with 1 - sign(u - w).
    case 'm':
    case 'M': {
        const int a = D(u);
        const int o = append_constant(1.0);
        const int s = append('g', append('-', K(u), K(w)));
        const int share = append('/', append(node.type == 'm' ? '+' : '-', o, s), append_constant(2.0));
        const int slopes = append('-', D(w), D(u));
        return append('+', a, append('*', share, slopes));
    }
    // sign jumps where its argument is 0: its derivative there is no
    // function, and a bound that held it would be infinite. The second
    // derivatives of abs, min and max are refused here.
    case 'g':
        if (!mentions(tree, u, v)) return append_constant(0.0);
        throw std::domain_error("abs, min and max have no second derivative (sign has none where its argument is 0)");
    case '2': { // u' (2 u)
        const int a = D(u);
        const int t = append_constant(2.0);
        const int c = K(u);
        return append('*', a, append('*', t, c));
    }
    case 'P':
    case 'W': { // the derivative of pow is written with pow, that of '^' with '^'
        if (is_node(tree, w) && tree[w].type == 'r' && !tree[w].inexact && one_less_is_exact(tree[w].valeur)) {
            const int e = append_constant(tree[w].valeur - 1.0);
            const int c = K(u);
            const int p = append(node.type, c, e);
            const int a = D(u);
            const int m = append('*', a, p);
            const int k = K(w);
            return append('*', k, m);
        }
        const int o = append_constant(1.0);
        const int k = K(w);
        const int s = append('-', k, o);
        const int c = K(u);
        const int p = append(node.type, c, s);
        const int a = D(u);
        const int m = append('*', a, p);
        const int k2 = K(w);
        const int base_term = append('*', k2, m);
        if (!mentions(tree, w, v)) return base_term;
        // An exponent that varies with v: u^w ln(u) w' as well. Like the
        // real power itself, it is defined where the base is positive.
        const int c2 = K(u), k3 = K(w);
        const int power = append(node.type, c2, k3);
        const int logarithm = append('L', K(u));
        const int factor = append('*', power, logarithm);
        const int d = D(w);
        return append('+', base_term, append('*', factor, d));
    }
    default: return -1;
    }
}

} // namespace

int Derive_de_Arbre(const tree_t& tree, int i, const std::string& v)
{
    if (&tree == &arbre_derive) {
        const tree_t source = tree; // appending would move the nodes being read
        return Derive_de_Arbre(source, i, v);
    }
    return append_to_derivation(tree, [&] { return derive(tree, i, v, 0); });
}

} // namespace occlp
