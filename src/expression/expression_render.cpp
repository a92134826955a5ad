// Infix rendering of expression trees.
#include <cstdio>

#include "occlp/expression/expression_tree.h"
#include "occlp/expression/expression_walk.h"

namespace occlp {

// As a default-formatted stream writes a double: %g, six significant digits.
std::string constant_text(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

const char* function_name(char type)
{
    switch (type) {
    case 'C': return "cos";
    case 'S': return "sin";
    case 'h': return "cosh";
    case 'i': return "sinh";
    case 'T': return "tan";
    case 'A': return "atan";
    case 'E': return "exp";
    // The scanner reads "log" as "ln": the rendering parses back.
    case 'L': return "log";
    case 'R': return "sqrt";
    case '2': return "sqr";
    case 'H': return "tanh";
    case 's': return "asin";
    case 'c': return "acos";
    case 'j': return "asinh";
    case 'k': return "acosh";
    case 'a': return "atanh";
    case '|': return "abs";
    case 'g': return "sign";
    case 'm': return "min";
    case 'M': return "max";
    case 'W': return "pow";
    default: return nullptr;
    }
}

namespace {

void render(const tree_t& tree, int i, std::string& out, int depth)
{
    if (!is_node(tree, i)) return;
    check_depth(depth);
    const Node& node = tree[i];
    switch (node.type) {
    // A named constant (pi) by its name: the rendering parses back to it.
    case 'r': out += is_pi(node) ? node.nom : constant_text(node.valeur); return;
    case 'V': out += node.nom; return;
    // Not part of the expression syntax proper, but it parses back as an operator.
    case 'p': out += "partial_" + node.nom; return;
    case '+':
        render(tree, node.gauche, out, depth + 1);
        out += '+';
        render(tree, node.droite, out, depth + 1);
        return;
    case '-':
    case '*':
    case '/':
    case 'P':
        out += '(';
        render(tree, node.gauche, out, depth + 1);
        out += ')';
        out += node.type == 'P' ? '^' : node.type;
        out += '(';
        render(tree, node.droite, out, depth + 1);
        out += ')';
        return;
    case 'N':
        out += "(-(";
        render(tree, node.gauche, out, depth + 1);
        out += "))";
        return;
    default:
        if (const char* name = function_name(node.type)) {
            out += name;
            out += '(';
            render(tree, node.gauche, out, depth + 1);
            if (is_binary_kind(node.type)) {
                out += ',';
                render(tree, node.droite, out, depth + 1);
            }
            out += ')';
        }
    }
}

} // namespace

std::string Arbre2Chaine(const tree_t& tree, int i)
{
    return walk_any_depth(tree, [&] {
        std::string text;
        render(tree, i, text, 0);
        return text;
    });
}

} // namespace occlp
