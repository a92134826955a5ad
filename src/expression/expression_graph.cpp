// DOT and LaTeX (pstricks) drawings of expression trees, written through the
// global stream arbre2. The walks keep their own stack, so a tree of any
// depth is drawn.
#include <stdexcept>
#include <utility>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/expression/expression_walk.h"
#include "occlp/interval/output_file.h"

namespace occlp {

// Turns an expression tree into text for a DOT graph or a LaTeX diagram. Kind letters become
// labels, and a pre-order walk from the root prints edges for DOT or nested groups for LaTeX. The
// expression methods refuse a cyclic tree, open the stream, write the frame around the walk and
// close it, so one drawing must end before the next begins. The free functions write the walk
// alone, into whatever the stream then has open.
std::fstream arbre2;

namespace {

std::string dot_label(const Node& node)
{
    switch (node.type) {
    case '+':
    case '-':
    case '*':
    case '/': return std::string(1, node.type);
    case 'C': return "cos";
    case 'S': return "sin";
    case 'h': return "cosh";
    case 'i': return "sinh";
    case 'T': return "tan";
    case 'A': return "arctan";
    case 'E': return "exp";
    case 'L': return "ln";
    case 'R': return "sqrt";
    case '2': return "sqr";
    case 'N': return "-";
    case 'P': return "power";
    case 'r': return is_pi(node) ? node.nom : constant_text(node.valeur);
    case 'V': return node.nom;
    // A kind that function_name does not know either falls back to its bare letter.
    default:
        // The functions added since the drawings' first labels: as written.
        if (const char* name = function_name(node.type)) return name;
        return std::string(1, node.type);
    }
}

// Each label also carries braces: "}}" closes the two that draw_latex opened with "\pstree{\Tr{ ",
// and " { " opens the group of subtrees, which the closing visit ends. A new case must keep this
// balance.
std::string latex_label(const Node& node)
{
    switch (node.type) {
    case 'V': return node.nom + "}} { ";
    case 'r': return (is_pi(node) ? std::string("$\\pi$") : constant_text(node.valeur)) + "}} { ";
    case 'P': return "$(.)^{(.)}$ }} { ";
    case 'C': return "$\\cos$ }} { ";
    case 'S': return "$\\sin$ }} { ";
    case 'h': return "$\\cosh$ }} { ";
    case 'i': return "$\\sinh$ }} { ";
    case 'T': return "$\\tan$ }} { ";
    case 'A': return "$\\arctan$ }} { ";
    case 'E': return "$\\exp$ }} { ";
    case 'L': return "$\\ln$  }} { ";
    case 'R': return "$\\sqrt{(.})$ }} { ";
    case '2': return "$(.)^2$   }} { ";
    case 'N': return "$(-)$   }} { ";
    case 'H': return "$\\tanh$ }} { ";
    case 's': return "$\\arcsin$ }} { ";
    case 'c': return "$\\arccos$ }} { ";
    case 'j': return "$\\mathrm{asinh}$ }} { ";
    case 'k': return "$\\mathrm{acosh}$ }} { ";
    case 'a': return "$\\mathrm{atanh}$ }} { ";
    case '|': return "$|(.)|$ }} { ";
    case 'g': return "$\\mathrm{sign}$ }} { ";
    case 'm': return "$\\min$ }} { ";
    case 'M': return "$\\max$ }} { ";
    case 'W': return "$\\mathrm{pow}$ }} { ";
    case 'p': return "$\\partial_{" + node.nom + " }$   }} { ";
    default: return std::string(1, node.type) + " }} { ";
    }
}

// The operands that carry an edge in the DOT drawing.
bool joins_left(char type) { return is_binary_kind(type) || is_unary_kind(type); }
// A 'P' node is joined to its base only, while 'W' gets both edges. The walk still enters the
// exponent, so edges inside it are written.
bool joins_right(char type) { return is_binary_kind(type) && type != 'P'; }

} // namespace

// The id is numero, which draw_dot also uses for edge ends, so the two must agree. An operator
// symbol gets no statement; an edge to it makes DOT show the bare number.
std::string Node::ToDot() const
{
    if (type == 'p') return "";
    return std::to_string(numero) + " [label=\"" + dot_label(*this) + "\"] ; \n";
}

namespace {

// The walks below do not mark visited nodes, so on a cycle they would never end.
void refuse_cycles(const tree_t& tree, int i)
{
    if (has_cycle(tree, i)) throw std::invalid_argument("expression tree with a cycle: it has no drawing");
}

// The drawings' walks, on a tree without cycles.
void draw_dot(const tree_t& tree, int i)
{
    // Pre-order: a node's edges, then its left subtree, then its right one.
    std::vector<int> pending = {i};
    while (!pending.empty()) {
        const int k = pending.back();
        pending.pop_back();
        if (!is_node(tree, k)) continue;
        const Node& node = tree[k];
        for (const int operand : {joins_left(node.type) ? node.gauche : -1, joins_right(node.type) ? node.droite : -1})
            if (is_node(tree, operand)) arbre2 << node.numero << " -- " << tree[operand].numero << ";\n";
        // The right operand is pushed first so that the left one is popped first. A subtree with
        // two parents is walked once for each, and its edges are written each time.
        pending.push_back(node.droite);
        pending.push_back(node.gauche);
    }
}

void draw_latex(const tree_t& tree, int i)
{
    // A node opens, its left then right subtrees follow, then it closes.
    std::vector<std::pair<int, bool>> pending = {{i, false}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [k, closing] = pending.back();
        pending.pop_back();
        if (!is_node(tree, k)) continue;
        if (closing) {
            arbre2 << "}\n";
            continue;
        }
        const Node& node = tree[k];
        arbre2 << " \\pstree{\\Tr{ " << latex_label(node) << '\n';
        // Pushed in reverse of the output order: for x + y, the sum opens, x opens and closes, y
        // opens and closes, then the sum closes.
        pending.push_back({k, true});
        pending.push_back({node.droite, false});
        pending.push_back({node.gauche, false});
    }
}

} // namespace

void Arbre2Dot(const tree_t& tree, int i)
{
    refuse_cycles(tree, i);
    draw_dot(tree, i);
}

void Arbre2Latex(const tree_t& tree, int i)
{
    refuse_cycles(tree, i);
    draw_latex(tree, i);
}

void expression::ToDot(const std::string& fichier) const
{
    // Checked before opening, so a refused tree leaves an existing file untouched. An empty tree
    // gives root -1, which the walk skips.
    refuse_cycles(arbre, static_cast<int>(arbre.size()) - 1);
    if (!open_output(arbre2, fichier)) return;
    arbre2 << "graph G {\n";
    for (const Node& node : arbre) arbre2 << node.ToDot();
    draw_dot(arbre, static_cast<int>(arbre.size()) - 1);
    arbre2 << "}\n";
    arbre2.close();
}

void expression::ToLatex(const std::string& fichier) const
{
    refuse_cycles(arbre, static_cast<int>(arbre.size()) - 1);
    if (!open_output(arbre2, fichier)) return;
    arbre2 << " \\documentclass[a4paper,11pt]{article}  \\usepackage[T1]{fontenc} \\usepackage[latin1]{inputenc} "
              "\\usepackage{theorem} \\usepackage{amsfonts} \\usepackage{pst-all} \\begin{document} "
              "\\psset{levelsep=20pt,nodesep=2pt,linecolor=green}\n";
    // The stored text is written as it stands, not rendered again from the tree.
    arbre2 << "\\[" << chaine << "\\]\n";
    draw_latex(arbre, static_cast<int>(arbre.size()) - 1);
    arbre2 << " \\\\ \n \\begin{tabular}{|l|l|l|l|l|l|}\n \\hline\n";
    // Rows are numbered by slot index, which is what the two operand columns refer to, not by
    // numero.
    for (std::size_t k = 0; k < arbre.size(); ++k) {
        const Node& node = arbre[k];
        arbre2 << k << '&' << node.type << '&' << node.gauche << '&' << node.droite << '&'
               << (node.type == 'V' || node.type == 'p' ? node.nom : "") << '&'
               << (node.type == 'r' ? constant_text(node.valeur) : "") << "\\\\ \\hline\n";
    }
    arbre2 << " \\end{tabular} \\end{document}\n";
    arbre2.close();
}

} // namespace occlp
