/*
 * Does arithmetic on sparse polynomials with interval coefficients and converts expression trees
 * into them. The arithmetic builds its results through add_term, which merges equal monomials and
 * drops exact zeros, so the stored terms stay in one normal form. The conversion descends from the
 * root: of_part asks of_power for the first power, of_power falls back on of_node, and of_node
 * sends the operands back to the first two. A part that cannot be converted yields nullopt, which
 * passes up unchanged to the caller of polynomial_of.
 */
#include "occlp/moments/polynomial.h"

#include <cmath>
#include <numeric>
#include <set>
#include <stdexcept>

namespace occlp {

int total_degree(const exponents& alpha) { return std::accumulate(alpha.begin(), alpha.end(), 0); }

namespace {

// Appends every exponent vector with entries from position i on that sum to
// exactly `remaining`, over the free positions.
void append_of_degree(exponents& alpha, std::size_t i, int remaining, const std::vector<bool>& free,
                      std::vector<exponents>& out)
{
    if (i == alpha.size()) {
        if (remaining == 0) out.push_back(alpha);
        return;
    }
    const int most = free[i] ? remaining : 0;
    // Counting down puts higher powers of earlier variables first. For two free variables and
    // degree 2, monomials_up_to lists (0,0), (1,0), (0,1), (2,0), (1,1), (0,2).
    for (int e = most; e >= 0; --e) {
        alpha[i] = e;
        append_of_degree(alpha, i + 1, remaining - e, free, out);
    }
    alpha[i] = 0;
}

} // namespace

std::vector<exponents> monomials_up_to(int degree, const std::vector<bool>& free)
{
    std::vector<exponents> out;
    exponents alpha(free.size(), 0);
    for (int k = 0; k <= degree; ++k) append_of_degree(alpha, 0, k, free, out);
    return out;
}

// A value of [0, 0] gives the zero polynomial, without terms and of degree -1, since add_term
// drops it.
polynomial polynomial::constant(int variables, const interval& value)
{
    polynomial p(variables);
    p.add_term(exponents(variables, 0), value);
    return p;
}

polynomial polynomial::variable(int variables, int i)
{
    polynomial p(variables);
    exponents alpha(variables, 0);
    alpha.at(i) = 1;
    p.add_term(alpha, interval(1.0));
    return p;
}

// Counts each stored term, even one whose coefficient merely contains 0, such as [-1e-17, 1e-17],
// so rounding in a cancellation can leave the degree higher than that of the exact result.
int polynomial::degree() const
{
    int d = -1;
    for (const auto& [alpha, c] : terms_) d = std::max(d, total_degree(alpha));
    return d;
}

void polynomial::add_term(const exponents& alpha, const interval& coefficient)
{
    if (static_cast<int>(alpha.size()) != variables_) throw std::invalid_argument("monomial of another number of variables");
    // Only the exact [0, 0] may be dropped: leaving out a narrow interval around 0 would lose the
    // enclosure.
    if (coefficient == interval(0.0)) return;
    // emplace leaves an existing term alone, and the coefficient is then added to it. 3 and -3
    // cancel and the term is erased, which keeps zeros out of the map.
    auto [it, inserted] = terms_.emplace(alpha, coefficient);
    if (!inserted) {
        it->second += coefficient;
        if (it->second == interval(0.0)) terms_.erase(it);
    }
}

interval polynomial::coefficient(const exponents& alpha) const
{
    const auto it = terms_.find(alpha);
    return it == terms_.end() ? interval(0.0) : it->second;
}

polynomial& polynomial::operator+=(const polynomial& q)
{
    for (const auto& [alpha, c] : q.terms_) add_term(alpha, c);
    return *this;
}

// Coefficients are subtracted as independent intervals: [1, 2] - [1, 2] is [-1, 1], so p - p need
// not be zero.
polynomial& polynomial::operator-=(const polynomial& q)
{
    for (const auto& [alpha, c] : q.terms_) add_term(alpha, -c);
    return *this;
}

// Both factors must have the same number of variables, as q's exponents are read at p's indices.
// Equal products merge in add_term: (1 + z)(1 - z) leaves 1 - z^2, the two terms in z having
// cancelled.
polynomial operator*(const polynomial& p, const polynomial& q)
{
    polynomial product(p.variables_);
    exponents sum(p.variables_);
    for (const auto& [a, ca] : p.terms_)
        for (const auto& [b, cb] : q.terms_) {
            for (int i = 0; i < p.variables_; ++i) sum[i] = a[i] + b[i];
            product.add_term(sum, ca * cb);
        }
    return product;
}

polynomial polynomial::scaled(const interval& factor) const
{
    polynomial p(variables_);
    for (const auto& [alpha, c] : terms_) p.add_term(alpha, c * factor);
    return p;
}

// A coefficient symmetric about 0 has midpoint 0 and disappears, so the result can have fewer
// terms and a lower degree.
polynomial polynomial::midpoints() const
{
    polynomial p(variables_);
    for (const auto& [alpha, c] : terms_) p.add_term(alpha, interval(c.mid()));
    return p;
}

polynomial polynomial::power(int n) const
{
    if (n < 0) throw std::invalid_argument("a negative power of a polynomial");
    polynomial result = constant(variables_, interval(1.0));
    polynomial square = *this;
    // Repeated squaring over the bits of n. For n = 5 the result takes p, then p^4, with p^2 only
    // passed through; the test n > 1 saves a last squaring that nothing would use. n = 0 gives 1,
    // for the zero polynomial too.
    for (; n > 0; n >>= 1) {
        if (n & 1) result = result * square;
        if (n > 1) square = square * square;
    }
    return result;
}

polynomial polynomial::derivative(int i) const
{
    polynomial p(variables_);
    for (const auto& [alpha, c] : terms_) {
        if (alpha[i] == 0) continue;
        exponents lowered = alpha;
        --lowered[i];
        p.add_term(lowered, c * interval(alpha[i]));
    }
    return p;
}

// Monomials that differ only in z_i fall together and are summed: z_0 z_1^2 + z_0 with z_1 = 3
// becomes 9 z_0 + z_0 = 10 z_0.
polynomial polynomial::with_fixed(int i, const interval& value) const
{
    polynomial p(variables_);
    for (const auto& [alpha, c] : terms_) {
        exponents fixed = alpha;
        fixed[i] = 0;
        // The prefix is needed because a bare power would find the member function.
        p.add_term(fixed, c * occlp::power(value, alpha[i]));
    }
    return p;
}

// Monomials are bounded separately and then summed, so the enclosure can be wider than the true
// range: z - z^2 over [0, 1] gives [0, 1] - [0, 1] = [-1, 1], while the values lie in [0, 0.25].
interval polynomial::range_over(const std::vector<interval>& box) const
{
    interval sum(0.0);
    for (const auto& [alpha, c] : terms_) {
        interval term = c;
        for (int i = 0; i < variables_; ++i)
            if (alpha[i] != 0) term *= occlp::power(box[i], alpha[i]);
        sum += term;
    }
    return sum;
}

namespace {

// The exponent of a power: a non-negative integer written as a constant.
std::optional<int> integer_exponent(const tree_t& tree, int i)
{
    const Node& n = tree[i];
    // The range is tested before the casts to int, so a huge constant never reaches them. 2.5
    // fails the last test, and an inexact constant is refused whatever its value.
    if (n.type != 'r' || n.inexact || n.valeur < 0 || n.valeur > 1000 || n.valeur != static_cast<int>(n.valeur))
        return std::nullopt;
    return static_cast<int>(n.valeur);
}

// The variables the subtree reads, exponents included.
void read_names(const tree_t& tree, int i, std::set<std::string>& names)
{
    if (!is_node(tree, i)) return;
    if (tree[i].type == 'V') names.insert(tree[i].nom);
    read_names(tree, tree[i].gauche, names);
    read_names(tree, tree[i].droite, names);
}

std::set<std::string> names_in(const tree_t& tree, int i)
{
    std::set<std::string> names;
    read_names(tree, i, names);
    return names;
}

// Declared ahead because of_power and of_node call each other.
std::optional<polynomial> of_node(const tree_t& tree, int i, const std::map<std::string, polynomial>& substitutes,
                                  int variables, const univariate_rule& univariate);

// The subtree raised to the power: a polynomial where it is one;
// otherwise, where it reads one variable, what the rule makes of it, and
// a product's power the product of its factors' powers.
std::optional<polynomial> of_power(const tree_t& tree, int i, int n, const std::map<std::string, polynomial>& substitutes,
                                   int variables, const univariate_rule& univariate)
{
    if (univariate) {
        const Node& node = tree[i];
        // A product is split before its variables are counted, so in (cosh(x) u)^2 the rule
        // receives cosh(x) with power 2 and u is squared as a polynomial.
        if (node.type == '*') {
            auto a = of_power(tree, node.gauche, n, substitutes, variables, univariate);
            auto b = a ? of_power(tree, node.droite, n, substitutes, variables, univariate) : std::nullopt;
            if (b) return *a * *b;
            return std::nullopt;
        }
        const std::set<std::string> names = names_in(tree, i);
        if (names.size() == 1) {
            // Tried without the rule first, so the rule is asked only for what is no polynomial.
            // It then gets the whole subtree: x + cosh(x) goes to it as one function, not as two
            // terms.
            if (auto p = of_node(tree, i, substitutes, variables, {})) return p->power(n);
            return univariate(tree, i, *names.begin(), n);
        }
    }
    auto p = of_node(tree, i, substitutes, variables, univariate);
    if (p && n != 1) return p->power(n);
    return p;
}

std::optional<polynomial> of_part(const tree_t& tree, int i, const std::map<std::string, polynomial>& substitutes,
                                  int variables, const univariate_rule& univariate)
{
    return of_power(tree, i, 1, substitutes, variables, univariate);
}

std::optional<polynomial> of_node(const tree_t& tree, int i, const std::map<std::string, polynomial>& substitutes,
                                  int variables, const univariate_rule& univariate)
{
    const Node& n = tree[i];
    // A constant written as a function of constants (sqrt(3), 2^-1),
    // enclosed.
    if (n.type != 'r' && names_in(tree, i).empty()) {
        const interval value = Eval(tree, i, domain());
        if (value.isEmpty() || !std::isfinite(value.inf()) || !std::isfinite(value.sup())) return std::nullopt;
        return polynomial::constant(variables, value);
    }
    switch (n.type) {
    case 'r':
        return polynomial::constant(variables, constant_enclosure(n));
    case 'V': {
        const auto it = substitutes.find(n.nom);
        if (it == substitutes.end()) throw std::invalid_argument("no polynomial for the variable " + n.nom);
        return it->second;
    }
    case 'N': {
        auto a = of_part(tree, n.gauche, substitutes, variables, univariate);
        if (!a) return std::nullopt;
        return a->scaled(interval(-1.0));
    }
    case '2':
        return of_power(tree, n.gauche, 2, substitutes, variables, univariate);
    case 'P':
    case 'W': {
        const auto e = integer_exponent(tree, n.droite);
        if (!e) return std::nullopt;
        return of_power(tree, n.gauche, *e, substitutes, variables, univariate);
    }
    case '/': {
        // The divisor must be a literal whose enclosure excludes 0. Its reciprocal is taken as an
        // interval, so x / 3 gets a coefficient enclosing 1/3.
        if (tree[n.droite].type != 'r' || constant_enclosure(tree[n.droite]).contains(0.0)) return std::nullopt;
        auto a = of_part(tree, n.gauche, substitutes, variables, univariate);
        if (!a) return std::nullopt;
        return a->scaled(interval(1.0) / constant_enclosure(tree[n.droite]));
    }
    case '+':
    case '-':
    case '*': {
        auto a = of_part(tree, n.gauche, substitutes, variables, univariate);
        // The right operand is converted only if the left one succeeded, so testing b alone covers
        // both.
        auto b = a ? of_part(tree, n.droite, substitutes, variables, univariate) : std::nullopt;
        if (!b) return std::nullopt;
        if (n.type == '+') return *a + *b;
        if (n.type == '-') return *a - *b;
        return *a * *b;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<polynomial> polynomial_of(const expression& e, const std::map<std::string, polynomial>& substitutes,
                                        const univariate_rule& univariate)
{
    // The first substitute sets the number of variables for all constants. With an empty map it is
    // 0, which still serves an expression that reads no variable.
    const int variables = substitutes.empty() ? 0 : substitutes.begin()->second.variables();
    if (e.arbre.empty()) throw std::invalid_argument("an empty expression");
    // The root is the last node of the tree. Entering through of_part lets the rule take the whole
    // expression when it reads one variable.
    return of_part(e.arbre, static_cast<int>(e.arbre.size()) - 1, substitutes, variables, univariate);
}

} // namespace occlp
