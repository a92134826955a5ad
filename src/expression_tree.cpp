// Node kinds, the global trees, copying and variable collection.
#include "expression_tree.h"

#include <cstring>

tree_t arbre_de_node;
// Shared target of the copies made here and of the derivatives; both only append, so earlier
// indexes stay valid.
tree_t arbre_derive;

// strchr also finds the terminating null, so without the first test a node of type '\0' would
// count as unary.
bool is_unary_kind(char type) { return type != '\0' && std::strchr("NCShiTAELR2", type) != nullptr; }

bool is_binary_kind(char type) { return type != '\0' && std::strchr("+-*/P", type) != nullptr; }

namespace {

int append_copy(const Node& source, int gauche, int droite)
{
    Node copy;
    copy.type = source.type;
    copy.valeur = source.valeur;
    if (gauche == -1 && droite == -1) copy.nom = source.nom; // names belong to leaves
    copy.gauche = gauche;
    copy.droite = droite;
    copy.numero = static_cast<int>(arbre_derive.size());
    arbre_derive.push_back(std::move(copy));
    return static_cast<int>(arbre_derive.size()) - 1;
}

// Copies operands first, so the root of the copy is the last node appended. A subtree with two
// parents is copied once for each, which turns shared nodes into separate ones.
int copy_subtree(const tree_t& tree, int i)
{
    if (!is_node(tree, i)) return -1;
    const Node& node = tree[i];
    if (is_unary_kind(node.type)) {
        const int operand = copy_subtree(tree, node.gauche);
        return append_copy(node, operand, -1);
    }
    if (is_binary_kind(node.type)) {
        const int left = copy_subtree(tree, node.gauche);
        const int right = copy_subtree(tree, node.droite);
        return append_copy(node, left, right);
    }
    return append_copy(node, -1, -1);
}

// Operator symbols contribute their name just as variables do; constants and unknown kinds add
// nothing.
void collect_variables(const tree_t& tree, int i, std::set<std::string>& names)
{
    if (!is_node(tree, i)) return;
    const Node& node = tree[i];
    switch (node.type) {
    case 'V':
    case 'p': names.insert(node.nom); return;
    case 'P': collect_variables(tree, node.gauche, names); return;
    default:
        if (is_unary_kind(node.type)) {
            collect_variables(tree, node.gauche, names);
        } else if (is_binary_kind(node.type)) {
            collect_variables(tree, node.gauche, names);
            collect_variables(tree, node.droite, names);
        }
    }
}

} // namespace

// Returns the root's index in arbre_derive, or -1 when i is no node. The copy's operand indexes
// refer to arbre_derive, not to the source tree.
int Copie_de_Arbre(const tree_t& tree, int i)
{
    if (&tree == &arbre_derive) {
        const tree_t source = tree; // appending would move the nodes being read
        return copy_subtree(source, i);
    }
    return copy_subtree(tree, i);
}

// The set merges repeated names and sorts them: x*y+x gives x and y.
std::set<std::string> variables2eq(const tree_t& tree, int i)
{
    std::set<std::string> names;
    collect_variables(tree, i, names);
    return names;
}
