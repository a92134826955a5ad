// Expression objects: construction, algebra, the derivative memo and substitution.
#include "expression.h"

#include <utility>

// Runs the generated scanner and parser on the text followed by ";",
// appending the nodes to arbre_de_node (defined with the scanner).
void parse_into_arbre_de_node(const std::string& text);

// The variables are read off the tree, so the text must be parsed first.
expression::expression(std::string texte) : chaine(std::move(texte))
{
    creation_arbre_de_node();
    variables_eq();
}

void expression::creation_arbre_de_node()
{
    // The parser appends to this shared buffer, so nodes of an earlier text would otherwise end up
    // in this tree. The result is copied out before another parse can reuse it.
    arbre_de_node.clear();
    parse_into_arbre_de_node(chaine);
    arbre = arbre_de_node;
}

// The root is the last node of the tree, hence size - 1 here and in the calls below.
void expression::variables_eq() { variables = variables2eq(arbre, static_cast<int>(arbre.size()) - 1); }

void expression::ArbreToChaine() { chaine = Arbre2Chaine(arbre, static_cast<int>(arbre.size()) - 1); }

expression expression::join(const expression& b, const char* op) const
{
    // Works on the text, which is parsed again. The parentheses keep each operand whole: a+b times
    // c becomes (a+b)*(c), not a+b*c.
    expression result("(" + chaine + ")" + op + "(" + b.chaine + ")");
    result.Simplify();
    return result;
}

expression expression::operator+(const expression& b) const { return join(b, "+"); }
expression expression::operator-(const expression& b) const { return join(b, "-"); }
expression expression::operator*(const expression& b) const { return join(b, "*"); }

expression expression::pow(int n) const
{
    expression result("(" + chaine + ")^" + std::to_string(n));
    result.Simplify();
    return result;
}

expression expression::derive(const std::string& v)
{
    // Keyed by the variable's name alone, so an entry holds only as long as the tree it was
    // derived from is unchanged.
    const auto memo = derivees.find(v);
    if (memo != derivees.end()) return memo->second;

    expression d;
    arbre_derive.clear();
    Derive_de_Arbre(arbre, static_cast<int>(arbre.size()) - 1, v);
    d.arbre = arbre_derive;
    d.Simplify();
    derivees.emplace(v, d);
    return d;
}

template <class Rewrite>
expression expression::rewritten(Rewrite rewrite_node) const
{
    expression copy = *this;
    // The copied memo holds derivatives of the tree before the rewrite.
    copy.derivees.clear();
    for (Node& node : copy.arbre) rewrite_node(node);
    copy.ArbreToChaine();
    copy.Simplify();
    return copy;
}

expression expression::substitute(const std::string& nouveau, const std::string& ancien) const
{
    expression result = rewritten([&](Node& node) {
        if (node.type == 'V' && node.nom == ancien) node.nom = nouveau;
    });
    // The renamed variable must be listed under its new name.
    result.variables_eq();
    return result;
}

expression expression::substitute(double c, const std::string& ancien) const
{
    expression result = rewritten([&](Node& node) {
        if (node.type == 'V' && node.nom == ancien) {
            // The node is changed in place, so the indexes by which other nodes refer to it stay
            // valid.
            node.type = 'r';
            node.valeur = c;
        }
    });
    result.variables_eq();
    return result;
}

expression expression::substitue_partial(const std::string& v) const
{
    // Sets the 'p' nodes named v to 1 and the other 'p' nodes to 0. In 3*a + 5*b, with a and b
    // such nodes named x and y, v = x leaves 3.
    return rewritten([&](Node& node) {
        if (node.type == 'p') {
            node.type = 'r';
            node.valeur = node.nom == v ? 1.0 : 0.0;
        }
    });
}
