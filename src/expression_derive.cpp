// Symbolic differentiation into arbre_derive, and the simplifier.
#include "expression.h"

namespace {

// Operands are passed as indexes of nodes already appended, which keeps each operand before its
// user in arbre_derive.
int append(char type, int gauche = -1, int droite = -1)
{
    Node node;
    node.type = type;
    node.gauche = gauche;
    node.droite = droite;
    node.numero = static_cast<int>(arbre_derive.size());
    arbre_derive.push_back(std::move(node));
    return static_cast<int>(arbre_derive.size()) - 1;
}

// The value is set through the index, because push_back may move the nodes and a reference taken
// earlier would dangle.
int append_constant(double value)
{
    const int i = append('r');
    arbre_derive[i].valeur = value;
    return i;
}

// The steps of each rule run in a fixed order, which fixes the order of the
// nodes in arbre_derive (and so the numbers that DOT output shows).
int derive(const tree_t& tree, int i, const std::string& v)
{
    if (!is_node(tree, i)) return -1;
    // This reference must survive every append below, so tree may not be arbre_derive itself;
    // Derive_de_Arbre passes a copy in that case.
    const Node& node = tree[i];
    const int u = node.gauche;
    const int w = node.droite;
    // D and K both append to arbre_derive and return the index of the root they built, or -1 for a
    // missing operand. Their calls are separate statements or declarators because the evaluation
    // order of function arguments is not fixed, and the node numbers depend on it.
    auto D = [&](int x) { return derive(tree, x, v); };
    auto K = [&](int x) { return Copie_de_Arbre(tree, x); };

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
    // (u w)' = u' w + u w'. For x*x by x, starting from an empty arbre_derive, the nodes are 1, x,
    // 1*x, x, 1, x*1 and the sum, at positions 0 to 6.
    case '*': {
        const int a = D(u), b = K(w);
        const int p = append('*', a, b);
        const int c = K(u), d = D(w);
        const int q = append('*', c, d);
        return append('+', p, q);
    }
    // (u / w)' = (u' w - u w') / w^2. The square is a 'P' node with a constant exponent, so a
    // second derivation takes the constant branch of 'P'.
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
    // The minus sign of the cosine's derivative is an 'N' node around the sine; the hyperbolic
    // cosine below needs none.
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
    // u' / (2 sqrt(u)), with the root rebuilt over a fresh copy of u.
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
    case '2': { // u' (2 u)
        const int a = D(u);
        const int t = append_constant(2.0);
        const int c = K(u);
        return append('*', a, append('*', t, c));
    }
    case 'P': {
        // A literal exponent is lowered here as a number instead of as a subtraction node. For x^3
        // this appends 2, x, x^2, then 1, 1*x^2, 3 and 3*(1*x^2); the factor 1 is left for the
        // simplifier.
        if (is_node(tree, w) && tree[w].type == 'r') {
            const int e = append_constant(tree[w].valeur - 1.0);
            const int c = K(u);
            const int p = append('P', c, e);
            const int a = D(u);
            const int m = append('*', a, p);
            const int k = K(w);
            return append('*', k, m);
        }
        const int o = append_constant(1.0);
        const int k = K(w);
        const int s = append('-', k, o);
        const int c = K(u);
        const int p = append('P', c, s);
        const int a = D(u);
        const int m = append('*', a, p);
        const int k2 = K(w);
        return append('*', k2, m);
    }
    default: return -1;
    }
}

// The comparison is exact, so 0.9999999 is not taken for 1; -0.0 does count as 0.
bool is_constant(const Node& node, double value) { return node.type == 'r' && node.valeur == value; }

// The operand that replaces a two-operand node, or -1 when no rule applies.
int neutral_or_absorbing_operand(const Node& node, const Node& f, const Node& g)
{
    switch (node.type) {
    case '*':
        if (is_constant(f, 1.0)) return node.droite;
        if (is_constant(g, 1.0)) return node.gauche;
        // The zero operand itself is the result, so no new constant has to be added to the tree.
        if (is_constant(f, 0.0)) return node.gauche;
        if (is_constant(g, 0.0)) return node.droite;
        return -1;
    case '+':
        if (is_constant(g, 0.0)) return node.gauche;
        if (is_constant(f, 0.0)) return node.droite;
        return -1;
    // Only a zero on the right is handled: 0 - g would need a negation node, and this function can
    // only name an existing operand.
    case '-': return is_constant(g, 0.0) ? node.gauche : -1;
    case 'P': return is_constant(g, 1.0) ? node.gauche : -1;
    default: return -1;
    }
}

} // namespace

// Appends the derivative behind whatever arbre_derive already holds and returns the index of its
// root, or -1 when i is no node or its kind has no rule.
int Derive_de_Arbre(const tree_t& tree, int i, const std::string& v)
{
    if (&tree == &arbre_derive) {
        const tree_t source = tree; // appending would move the nodes being read
        return derive(source, i, v);
    }
    return derive(tree, i, v);
}

// Makes at most one replacement, searching from the root end, and returns 0 if it made one and 1
// if nothing applied.
int expression::simplify()
{
    for (int k = static_cast<int>(arbre.size()) - 1; k >= 0; --k) {
        const Node& node = arbre[k];
        int replacement = -1;
        if (node.gauche != -1 && node.droite != -1) {
            if (is_node(arbre, node.gauche) && is_node(arbre, node.droite))
                replacement = neutral_or_absorbing_operand(node, arbre[node.gauche], arbre[node.droite]);
        } else if (node.type == 'N' && is_node(arbre, node.gauche) && is_constant(arbre[node.gauche], 0.0)) {
            replacement = node.gauche;
        }
        if (replacement != -1) {
            // Overwriting in place keeps every index valid, including the root's place at the end.
            // The operand's own node stays behind, possibly unused, and later passes still visit
            // it.
            arbre[k] = Node(arbre[replacement]);
            return 0;
        }
    }
    return 1;
}

void expression::Simplify()
{
    // Each replacement puts a smaller subtree at its node, so the loop ends. For x*1+0 the root
    // becomes x*1, then x; a third pass rewrites the unused product and a fourth finds nothing.
    while (simplify() == 0) {
    }
    ArbreToChaine();
}
