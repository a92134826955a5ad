// Centred (mean-value) forms and evaluation over regular grids of sub-boxes.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/interval/mesh.h"

namespace occlp {

bool has_variable_exponent(const tree_t& tree)
{
    const int root = static_cast<int>(tree.size()) - 1;
    std::vector<char> reached(tree.size(), 0), in_exponent(tree.size(), 0);
    if (root >= 0) reached[root] = 1;
    // Operands stand before the nodes that use them.
    for (int k = root; k >= 0; --k) {
        if (!reached[k]) continue;
        const Node& node = tree[k];
        if (node.type == 'V' && in_exponent[k]) return true;
        const bool unary = is_unary_kind(node.type), binary = is_binary_kind(node.type);
        for (const int operand : {unary || binary ? node.gauche : -1, binary ? node.droite : -1}) {
            if (!is_node(tree, operand) || operand >= k) continue;
            reached[operand] = 1;
            in_exponent[operand] |= in_exponent[k] || (node.type == 'P' && operand == node.droite);
        }
    }
    return false;
}

interval expression::forme_centre(const domain& box)
{
    if (has_variable_exponent(arbre)) return Evalue(box);
    // A derivative keeps no variable set: its slopes come from its tree.
    std::set<std::string> names = variables;
    const std::set<std::string> in_tree = variables2eq(arbre, static_cast<int>(arbre.size()) - 1);
    names.insert(in_tree.begin(), in_tree.end());

    const domain centre = box.center();
    interval result = Evalue(centre);
    for (const std::string& v : names) {
        interval slope;
        try {
            slope = derive(v).Evalue(box);
        } catch (const std::domain_error&) {
            // No derivative (that of a derivative of abs): the natural
            // extension still encloses the range.
            return Evalue(box);
        }
        // The grouping is part of the result: (box_v - c_v) * slope, then added.
        result = result + (box.at_or_zero(v) - centre.at_or_zero(v)) * slope;
    }
    return result;
}

interval expression::Evalue_en_coupant(const domain& box, int n) const
{
    grid_cells cells(box, n);
    interval result = Evalue(box.center());
    rounding_scope upward; // one mode switch for all cells
    cells.for_each([&](const domain& cell) { result = hull(result, Evalue(cell)); });
    return result;
}

interval expression::forme_centre_en_coupant(const domain& box, int n)
{
    grid_cells cells(box, n);
    interval result = Evalue(box.center());
    cells.for_each([&](const domain& cell) { result = hull(result, forme_centre(cell)); });
    return result;
}

} // namespace occlp
