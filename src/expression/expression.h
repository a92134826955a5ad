// expression: the text, variable set, tree and derivative memo of a symbolic
// expression over named variables.
//
// Expressions are built from text (parsed by the expression grammar), combined
// by joining texts ("(a)+(b)") and parsing again, differentiated symbolically
// with a memo, and enclosed over boxes with interval arithmetic.
//
// Parsing and differentiation go through the global trees arbre_de_node and
// arbre_derive: single-threaded only.
#ifndef OCCLP_EXPRESSION_H
#define OCCLP_EXPRESSION_H

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "occlp/expression/expression_tree.h"
#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

class taylor;

// A text that is not an expression: what is wrong, and the 1-based column
// where it was found (0 for an empty text).
class syntax_error : public std::invalid_argument {
public:
    syntax_error(const std::string& reason, int column);
    const std::string& reason() const { return reason_; }
    int column() const { return column_; }

private:
    std::string reason_;
    int column_;
};

class expression {
public:
    // The text: as given to the constructor, or the rendering of the tree
    // after a simplification, derivation or substitution.
    std::string chaine;
    // The variables of the tree when last computed (see each operation).
    std::set<std::string> variables;
    // The tree, root last. A text that does not parse leaves the nodes built
    // before the error, possibly none.
    tree_t arbre;
    // Simplified partial derivatives by variable name.
    std::map<std::string, expression> derivees;

    // Empty text and tree; nothing is parsed.
    expression() = default;
    // Parses the text; a syntax error is printed on standard output and
    // leaves a partial tree.
    explicit expression(std::string texte);
    // Parses the text as the constructor does, but prints nothing: a text
    // that is not an expression throws syntax_error.
    static expression parsed(const std::string& text);

    // Parses `chaine` into `arbre`.
    void creation_arbre_de_node();
    // `variables` = the variables of the tree (empty for an empty tree).
    void variables_eq();
    // `chaine` = the rendering of the tree ("" for an empty tree).
    void ArbreToChaine();
    // One rewrite of a neutral or absorbing constant: 0 when a node was
    // rewritten, 1 when none applied.
    int simplify();
    // Rewrites until nothing applies, then renders the text again.
    void Simplify();

    // "(a)op(b)" parsed and simplified. `variables` is computed before the
    // simplification, so it keeps names that simplification removes.
    expression operator+(const expression& b) const;
    expression operator-(const expression& b) const;
    expression operator*(const expression& b) const;
    // "(a)^n" parsed and simplified.
    expression pow(int n) const;

    // Exact algebra: a new root of the given kind over copies of the
    // operands' trees, with no text in between, so that every constant keeps
    // all its bits and every kind of node survives; then simplified. As for
    // the text operators, `variables` is computed before the simplification.
    // Throws std::invalid_argument for an empty operand or a kind that does
    // not take two operands.
    static expression combined(char kind, const expression& left, const expression& right);
    // The constant c as one node, exactly; its text has six digits.
    static expression constant(double c);
    // The variable `name` as one node.
    static expression variable(const std::string& name);

    // The simplified partial derivative with respect to v, memoised. The
    // result's `variables` and memo are empty.
    expression derive(const std::string& v);

    // Copies with every variable `ancien` renamed, or replaced by the constant
    // c, then rendered, simplified and with `variables` recomputed. The copy's
    // derivative memo is dropped: it described the expression before.
    expression substitute(const std::string& nouveau, const std::string& ancien) const;
    expression substitute(double c, const std::string& ancien) const;
    // A copy with every variable `ancien` replaced by the expression `by`
    // (its variables are not substituted in turn), simplified, `variables`
    // recomputed. Throws std::invalid_argument for an empty `by`.
    expression substitute(const expression& by, const std::string& ancien) const;
    // The coefficient of d/dv in a first-order operator: every d/dw symbol
    // becomes 1 for w = v and 0 otherwise. `variables` stays the operator's.
    expression substitue_partial(const std::string& v) const;

    // The natural interval extension over the box; a variable that the box
    // lacks reads as [0, 0].
    interval Evalue(const domain& box) const;

    // Centred forms and bisection. The derivatives they use are memoised.

    // The mean-value form f(c) + sum over the variables of
    // (box_v - c_v) * df/dv(box), c the centre of the box; the variables are
    // `variables` and those of the tree (a derivative stores none), which
    // leave out exponents. With a power whose exponent depends on a
    // variable, the natural extension instead.
    interval forme_centre(const domain& box);
    // The hull of the value at the centre of the box and of the natural
    // extensions over the cells of mesh(box, n).
    interval Evalue_en_coupant(const domain& box, int n) const;
    // The same walk with the mean-value form on every cell.
    interval forme_centre_en_coupant(const domain& box, int n);

    // The tree as an undirected DOT graph: every slot's node statement, then
    // the edges from the root. Through arbre2: single-threaded only. A tree
    // with a cycle is refused with std::invalid_argument; no file is written.
    void ToDot(const std::string& fichier) const;
    // A LaTeX document (pstricks): the text, the tree, and a table of every
    // slot. Through arbre2: single-threaded only. Refuses a cycle as ToDot.
    void ToLatex(const std::string& fichier) const;

    // Taylor coefficients (the walkers below, on the whole tree).

    // c_0 ... c_order of the expression along the line on which every
    // variable is its lower bound in the box plus t, in double arithmetic.
    std::vector<double> taylor_f(const domain& box, int order) const;
    // The interval coefficients of orders 0 to n of the expression along the
    // series that T holds for its variables.
    std::vector<interval> taylor_ode(const taylor& T, int n) const;

private:
    expression join(const expression& b, const char* op) const;
    template <class Rewrite>
    expression rewritten(Rewrite rewrite_node) const;
};

// The natural interval extension of the subtree rooted at index over the box.
// Empty when the index is not a node, for an operator symbol, and for a power
// whose exponent is empty. A power whose exponent is a point integer is the
// integer power (the whole line when that integer is outside the int range);
// any other exponent gives the real power, over the positive part of the base.
interval Eval(const tree_t& tree, int index, const domain& box);

// True when the exponent of a power that the root reaches depends on a
// variable (the centred form then takes the natural extension).
bool has_variable_exponent(const tree_t& tree);

// Taylor coefficients by automatic differentiation. Every kind of node has a
// rule but the operator symbol 'p', which throws std::invalid_argument; an
// index that is not a node gives undefined coefficients (NaN, EMPTY). An
// exponent constant in time that is a point integer gives the integer power
// (outside the int range nothing is claimed: NaN, ENTIRE); any other
// exponent, constant or not, the real power over the positive part of the
// base, as in evaluation.

// In doubles, round to nearest: every variable is the series a + t, a its
// lower bound in the box (0 when the box lacks it); order + 1 coefficients.
// Throws std::invalid_argument for an order below 1.
std::vector<double> Taylor(const tree_t& tree, int index, const domain& box, int order);
// In interval arithmetic: every variable is the series T holds under its
// name, a missing coefficient reading as [0, 0]; each result interval
// encloses the coefficient for every choice of variable coefficients inside
// T's. n + 1 coefficients; throws std::invalid_argument for a negative n.
std::vector<interval> Taylor_ode(const tree_t& tree, int index, const taylor& T, int n);

} // namespace occlp

#endif
