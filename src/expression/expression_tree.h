// Expression trees: a vector of Node addressed by int index, operands stored
// before the node that uses them, the root last.
//
// Kinds are single characters:
//   two operands:  '+' '-' '*' '/' 'P' (power: base, exponent)
//                  'm' min 'M' max 'W' pow(base, exponent)
//   one operand:   'N' (negation) 'C' cos 'S' sin 'h' cosh 'i' sinh 'T' tan
//                  'A' atan 'E' exp 'L' ln 'R' sqrt '2' square
//                  'H' tanh 's' asin 'c' acos 'j' asinh 'k' acosh 'a' atanh
//                  '|' abs 'g' sign (the slope of abs)
//   leaves:        'V' variable `nom`, 'r' constant `valeur`,
//                  'p' the operator symbol d/d`nom` (operator trees only)
// '^' and pow evaluate alike; they differ in what reads the exponent: the
// variables of x^y are those of x (an exponent is a constant there), those
// of pow(x, y) are those of both. The constant pi is an 'r' node named "pi"
// (`nom`), between the doubles around pi.
// An operand index of -1 means none.
#ifndef OCCLP_EXPRESSION_TREE_H
#define OCCLP_EXPRESSION_TREE_H

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "occlp/interval/interval.h"

namespace occlp {

struct Node {
    char type = '\0';
    // The index the node received when appended; after simplification it may
    // differ from the node's position.
    int numero = 0;
    int gauche = -1;
    int droite = -1;
    double valeur = 0.0;
    std::string nom;
    // A constant written in decimal that no double equals (0.1): the real
    // number written lies between `below` and `above`, the doubles around
    // it, and `valeur` is the nearer. Every other constant is valeur exactly.
    bool inexact = false;
    double below = 0.0, above = 0.0;

    // The DOT statement of the node: `numero` [label="..."] ; and a newline;
    // empty for an operator symbol 'p'.
    std::string ToDot() const;
};

using tree_t = std::vector<Node>;

// The value of a constant node: what it was written as, enclosed.
inline interval constant_enclosure(const Node& node)
{
    return node.inexact ? interval(node.below, node.above) : interval(node.valeur);
}
// The constant node is exactly `value`.
inline bool is_exactly(const Node& node, double value)
{
    return node.type == 'r' && !node.inexact && node.valeur == value;
}

// The constant pi as the parser makes it: an inexact constant named "pi"
// (a constant that a substitution made keeps the variable's name, but is
// exact).
inline bool is_pi(const Node& node) { return node.type == 'r' && node.inexact && node.nom == "pi"; }
// Fills a constant node with pi: its nearest double, between the two
// doubles around it.
void make_pi(Node& node);

// The output of the last parse.
extern tree_t arbre_de_node;

// Parses the text into arbre_de_node. A syntax error is printed on standard
// output and characters that form no token are copied there.
void parse_into_arbre_de_node(const std::string& text);
// What is wrong with a text that is not an expression, and the 1-based
// column where it was found (0 for an empty text).
struct syntax_problem {
    std::string reason;
    int column = 0;
};
// The same parse, printing nothing: the first problem of the text, if any
// (a syntax error, a character that forms no token, an empty text).
std::optional<syntax_problem> parse_quietly_into_arbre_de_node(const std::string& text);
// The output of Copie_de_Arbre and of the derivation.
extern tree_t arbre_derive;

// True for the kinds with exactly one operand (in `gauche`).
bool is_unary_kind(char type);
// True for the kinds with two operands.
bool is_binary_kind(char type);
// True when i indexes a node of the tree.
inline bool is_node(const tree_t& tree, int i) { return i >= 0 && static_cast<std::size_t>(i) < tree.size(); }

// Appends a copy of the subtree rooted at i to arbre_derive and returns the
// index of the copy's root (always the last node appended); -1 and nothing
// appended when i is not a node of the tree.
int Copie_de_Arbre(const tree_t& tree, int i);

// The variable names of the subtree rooted at i; the exponent of a power is
// not searched. Empty when i is not a node.
std::set<std::string> variables2eq(const tree_t& tree, int i);

// A constant as the rendering writes it: six significant digits (%g).
std::string constant_text(double value);

// The name that the text of a function's node is written with, which the
// parser reads back ("log" for 'L'); nullptr for a kind that is no function.
const char* function_name(char type);

// Infix text of the subtree rooted at i: every operand but those of '+' in
// parentheses, constants with six significant digits. Empty when i is not a
// node.
std::string Arbre2Chaine(const tree_t& tree, int i);

// The stream that the DOT and LaTeX writers write through.
extern std::fstream arbre2;

// Writes to arbre2 the DOT edges of the subtree rooted at i ("a -- b;" by
// `numero`): each operand of an arithmetic node, the operand of a function,
// the base of a power (its exponent is drawn but not joined), then the
// operands' subtrees. Nothing when i is not a node; std::invalid_argument,
// before anything is written, for a tree with a cycle.
void Arbre2Dot(const tree_t& tree, int i);
// Writes to arbre2 the pstricks tree (\pstree{\Tr{...}} { ... }) of the
// subtree rooted at i. Nothing when i is not a node; std::invalid_argument,
// before anything is written, for a tree with a cycle.
void Arbre2Latex(const tree_t& tree, int i);

// One rewrite of a neutral or absorbing constant (x * 1, x + 0, x ^ 1,
// 0 * x, -(0), ...) at the highest slot that a rule applies to: the slot
// becomes a copy of the operand that replaces it. 0 when a slot was
// rewritten, 1 when no rule applied.
int simplify_once(tree_t& tree);
// The tree that simplify_once leaves when called until no rule applies,
// computed in about linear time.
void simplify_fully(tree_t& tree);

// Appends to arbre_derive the partial derivative, with respect to v, of the
// subtree rooted at i, and returns the index of its root (the last node
// appended). A power whose exponent mentions v gets the term u^w ln(u) w'
// besides the power rule w u' u^(w-1). Returns -1 and
// appends nothing when i is not a node.
int Derive_de_Arbre(const tree_t& tree, int i, const std::string& v);

} // namespace occlp

#endif
