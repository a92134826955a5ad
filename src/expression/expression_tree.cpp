// Node kinds, the global trees, copying and variable collection.
#include "occlp/expression/expression_tree.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "occlp/expression/expression_walk.h"

namespace occlp {

// Constructed before every ordinary static object, so that an expression
// built during static initialisation (a constant of some other file) finds
// them ready.
tree_t arbre_de_node __attribute__((init_priority(101)));
tree_t arbre_derive __attribute__((init_priority(101)));

// The test for '\0' is needed because strchr also finds the terminator of its string: without it,
// a default-constructed Node would count as unary.
bool is_unary_kind(char type) { return type != '\0' && std::strchr("NCShiTAELR2Hscjka|g", type) != nullptr; }

bool is_binary_kind(char type) { return type != '\0' && std::strchr("+-*/PmMW", type) != nullptr; }

void make_pi(Node& node)
{
    node.type = 'r';
    node.nom = "pi";
    node.valeur = M_PI;
    node.inexact = true;
    // M_PI is below pi: pi lies between it and the next double.
    node.below = M_PI;
    node.above = std::nextafter(M_PI, 4.0);
}

void check_derivation_size()
{
    // The test runs before the append, so arbre_derive may hold exactly max_derivation_nodes nodes
    // and the next append throws.
    if (arbre_derive.size() >= max_derivation_nodes)
        throw std::length_error("expression derivation exceeds " + std::to_string(max_derivation_nodes) + " nodes");
}

int append_to_derivation(char type, int gauche, int droite, double valeur, const std::string& nom)
{
    check_derivation_size();
    Node node;
    node.type = type;
    node.valeur = valeur;
    node.nom = nom;
    node.gauche = gauche;
    node.droite = droite;
    // Read before push_back, the size is the index the node is about to get, so numero equals the
    // returned position.
    node.numero = static_cast<int>(arbre_derive.size());
    arbre_derive.push_back(std::move(node));
    return static_cast<int>(arbre_derive.size()) - 1;
}

namespace {

// `source` is still read after the append, which may reallocate arbre_derive, so it must not refer
// to a node of that vector.
int append_copy(const Node& source, int gauche, int droite)
{
    // Names belong to leaves.
    const bool leaf = gauche == -1 && droite == -1;
    const int copy = append_to_derivation(source.type, gauche, droite, source.valeur, leaf ? source.nom : std::string());
    Node& node = arbre_derive[copy];
    node.inexact = source.inexact;
    node.below = source.below;
    node.above = source.above;
    return copy;
}

void collect_variables(const tree_t& tree, int i, std::set<std::string>& names, int depth)
{
    if (!is_node(tree, i)) return;
    check_depth(depth);
    const Node& node = tree[i];
    switch (node.type) {
    case 'V':
    case 'p': names.insert(node.nom); return;
    // This case has to come before the default, since is_binary_kind also accepts 'P' and would
    // search the exponent. 'W' does go through the default, so both its operands are searched.
    case 'P': collect_variables(tree, node.gauche, names, depth + 1); return;
    default:
        if (is_unary_kind(node.type)) {
            collect_variables(tree, node.gauche, names, depth + 1);
        } else if (is_binary_kind(node.type)) {
            collect_variables(tree, node.gauche, names, depth + 1);
            collect_variables(tree, node.droite, names, depth + 1);
        }
    }
}

} // namespace

// Copies operands before their node, which keeps the stored order. For a + b with arbre_derive at
// size n, a lands at n, b at n + 1 and the sum at n + 2. A shared operand is copied once per use:
// x * x on a single x node gives three nodes. A missing operand stays -1.
int copy_subtree(const tree_t& tree, int i, int depth)
{
    if (!is_node(tree, i)) return -1;
    check_depth(depth);
    const Node& node = tree[i];
    if (is_unary_kind(node.type)) {
        const int operand = copy_subtree(tree, node.gauche, depth + 1);
        return append_copy(node, operand, -1);
    }
    if (is_binary_kind(node.type)) {
        const int left = copy_subtree(tree, node.gauche, depth + 1);
        const int right = copy_subtree(tree, node.droite, depth + 1);
        return append_copy(node, left, right);
    }
    return append_copy(node, -1, -1);
}

int Copie_de_Arbre(const tree_t& tree, int i)
{
    if (&tree == &arbre_derive) {
        const tree_t source = tree; // appending would move the nodes being read
        return Copie_de_Arbre(source, i);
    }
    // The walk may stop with deep_tree after some appends; the helper cuts arbre_derive back to
    // its starting size before each run, so no partial copy remains.
    return append_to_derivation(tree, [&] { return copy_subtree(tree, i, 0); });
}

std::set<std::string> variables2eq(const tree_t& tree, int i)
{
    return walk_any_depth(tree, [&] {
        // Declared inside the walk so that a second run on the large stack starts from an empty
        // set.
        std::set<std::string> names;
        collect_variables(tree, i, names, 0);
        return names;
    });
}

} // namespace occlp
