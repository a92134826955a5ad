// Expression objects: construction, algebra, the derivative memo and substitution.
#include "occlp/expression/expression.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace occlp {

// Parses first, since the list of variables is computed from the tree.
expression::expression(std::string texte) : chaine(std::move(texte))
{
    creation_arbre_de_node();
    variables_eq();
}

// A column of 0 or less means that no position is known, and the message then leaves it out. The
// bare reason is kept apart from the composed message.
syntax_error::syntax_error(const std::string& reason, int column)
    : std::invalid_argument(column > 0 ? reason + " (column " + std::to_string(column) + ")" : reason), reason_(reason),
      column_(column)
{
}

expression expression::parsed(const std::string& text)
{
    // Same shared buffer as the constructor's parse, so it is emptied first. A problem is thrown
    // before any expression is built, and on success the text is kept as given, without
    // simplification.
    arbre_de_node.clear();
    if (const auto problem = parse_quietly_into_arbre_de_node(text)) throw syntax_error(problem->reason, problem->column);
    expression e;
    e.chaine = text;
    e.arbre = arbre_de_node;
    e.variables_eq();
    return e;
}

void expression::creation_arbre_de_node()
{
    arbre_de_node.clear();
    parse_into_arbre_de_node(chaine);
    arbre = arbre_de_node;
}

// Reads from the last node, which is the root; every builder of a tree here has to put its root
// last.
void expression::variables_eq() { variables = variables2eq(arbre, static_cast<int>(arbre.size()) - 1); }

void expression::ArbreToChaine() { chaine = Arbre2Chaine(arbre, static_cast<int>(arbre.size()) - 1); }

// Changes the tree only: the text is stale until ArbreToChaine runs, which Simplify takes care of.
int expression::simplify() { return simplify_once(arbre); }

void expression::Simplify()
{
    simplify_fully(arbre);
    ArbreToChaine();
}

expression expression::join(const expression& b, const char* op) const
{
    // Goes through the text and a new parse, unlike combined, which joins the trees directly. The
    // parentheses keep the operands' own operators from mixing with op.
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

namespace {

// Appends to `out` the nodes that the root of `tree` reaches, operands before
// the nodes that use them, and returns the index of the copied root. The
// walk follows the stored order, so an operand that stands after its node
// (a corrupted tree, or a cycle) is refused.
int append_reachable(const tree_t& tree, tree_t& out)
{
    const int root = static_cast<int>(tree.size()) - 1;
    if (root < 0) throw std::invalid_argument("expression::combined: an operand has no tree");
    std::vector<char> reached(tree.size(), 0);
    reached[root] = 1;
    // Going down from the root, a node is met after all the nodes that use it, since operands
    // stand before their users. One pass therefore finds everything reachable.
    for (int k = root; k >= 0; --k) {
        if (!reached[k]) continue;
        const Node& node = tree[k];
        for (const int operand : {node.gauche, node.droite}) {
            if (operand == -1) continue;
            // An operand at or after its node would be marked too late for the downward walk, and
            // its new position would be unknown in the copy below.
            if (!is_node(tree, operand) || operand >= k)
                throw std::invalid_argument("expression::combined: an operand stands after its node");
            reached[operand] = 1;
        }
    }
    // Maps old indexes to new ones. For the tree x, 5, y, x+y, the 5 is unreachable; appended to
    // an `out` of 4 nodes, x, y and the sum land at 4, 5 and 6, and 6 is returned. A node used
    // twice is still copied once.
    std::vector<int> position(tree.size(), -1);
    for (int k = 0; k <= root; ++k) {
        if (!reached[k]) continue;
        Node copy = tree[k];
        if (copy.gauche != -1) copy.gauche = position[copy.gauche];
        if (copy.droite != -1) copy.droite = position[copy.droite];
        copy.numero = static_cast<int>(out.size());
        position[k] = copy.numero;
        out.push_back(std::move(copy));
    }
    return position[root];
}

expression leaf(Node node)
{
    expression e;
    // The single node is its own root, and the text is written from it without a parse.
    e.arbre.push_back(std::move(node));
    e.variables_eq();
    e.ArbreToChaine();
    return e;
}

} // namespace

expression expression::combined(char kind, const expression& left, const expression& right)
{
    if (!is_binary_kind(kind))
        throw std::invalid_argument(std::string("expression::combined: '") + kind + "' does not take two operands");
    expression result;
    Node root;
    root.type = kind;
    // Both operands go into the one new tree, left first, each keeping its root last. With 3 and 2
    // reachable nodes, the roots land at 2 and 4 and the new root at 5. Passing the same
    // expression twice is fine, as each side gets its own copy.
    root.gauche = append_reachable(left.arbre, result.arbre);
    root.droite = append_reachable(right.arbre, result.arbre);
    root.numero = static_cast<int>(result.arbre.size());
    result.arbre.push_back(std::move(root));
    result.variables_eq();
    result.Simplify();
    return result;
}

// The value goes into the node directly, so it does not depend on how the number would be printed
// and read back.
expression expression::constant(double c)
{
    Node node;
    node.type = 'r';
    node.valeur = c;
    return leaf(std::move(node));
}

expression expression::variable(const std::string& name)
{
    Node node;
    node.type = 'V';
    node.nom = name;
    return leaf(std::move(node));
}

expression expression::derive(const std::string& v)
{
    // The memo serves repeated calls with the same name; it is never refreshed, so code that
    // alters a tree has to clear it, as rewritten does.
    const auto memo = derivees.find(v);
    if (memo != derivees.end()) return memo->second;

    expression d;
    // Derive_de_Arbre leaves its result in this shared buffer, which is emptied before and copied
    // from after.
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
    // Those derivatives belong to the tree before the rewrite and would be returned for the new
    // one.
    copy.derivees.clear();
    for (Node& node : copy.arbre) rewrite_node(node);
    copy.ArbreToChaine();
    copy.Simplify();
    return copy;
}

expression expression::substitute(const std::string& nouveau, const std::string& ancien) const
{
    expression result = rewritten([&](Node& node) {
        // Only the name changes; where nouveau already occurs in the expression, the two become
        // the same variable.
        if (node.type == 'V' && node.nom == ancien) node.nom = nouveau;
    });
    result.variables_eq();
    return result;
}

expression expression::substitute(double c, const std::string& ancien) const
{
    expression result = rewritten([&](Node& node) {
        // The variable's node becomes a number in place, so the links of its users stay valid. The
        // variables are listed anew afterwards, because ancien is gone.
        if (node.type == 'V' && node.nom == ancien) {
            node.type = 'r';
            node.valeur = c;
        }
    });
    result.variables_eq();
    return result;
}

expression expression::substitute(const expression& by, const std::string& ancien) const
{
    if (by.arbre.empty()) throw std::invalid_argument("expression::substitute: an empty replacement");
    expression result;
    // Replacing one node by a whole tree shifts all that follows, so links are translated through
    // this map. The replacement is not searched again: x may be replaced by x+1.
    std::vector<int> position(arbre.size(), -1);
    for (std::size_t k = 0; k < arbre.size(); ++k) {
        const Node& node = arbre[k];
        if (node.type == 'V' && node.nom == ancien) {
            // Each occurrence gets its own copy. With nodes x, x, x*x and a replacement of 3
            // nodes, the copies' roots land at 2 and 5, and the product at 6 refers to those.
            position[k] = append_reachable(by.arbre, result.arbre);
            continue;
        }
        Node copy = node;
        // Operands stand before their node, so their new positions are already filled in. An index
        // outside the tree becomes -1, no operand.
        for (int* operand : {&copy.gauche, &copy.droite})
            if (*operand != -1) *operand = is_node(arbre, *operand) ? position[*operand] : -1;
        copy.numero = static_cast<int>(result.arbre.size());
        position[k] = copy.numero;
        result.arbre.push_back(std::move(copy));
    }
    // The copy of the root is last, whether it was copied or replaced.
    result.ArbreToChaine();
    result.Simplify();
    result.variables_eq();
    return result;
}

expression expression::substitue_partial(const std::string& v) const
{
    // Picks out the part belonging to v: its 'p' nodes become 1 and the other 'p' nodes 0. With
    // such nodes a and b named x and y, 2*a + 7*b and v = y leave 7. Other nodes keep their
    // values.
    return rewritten([&](Node& node) {
        if (node.type == 'p') {
            node.type = 'r';
            node.valeur = node.nom == v ? 1.0 : 0.0;
        }
    });
}

} // namespace occlp
