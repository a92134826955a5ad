// polynomial: a real polynomial in a fixed number of variables whose
// coefficients are intervals, so that it can enclose data given with
// decimal constants, and whose arithmetic encloses the exact result.
// The relaxation takes the coefficients' midpoints; the proof takes the
// intervals.
#ifndef OCCLP_POLYNOMIAL_H
#define OCCLP_POLYNOMIAL_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "occlp/expression/expression.h"
#include "occlp/interval/interval.h"

namespace occlp {

// The exponent of each variable of a monomial.
using exponents = std::vector<int>;

int total_degree(const exponents& alpha);

// Every exponent vector of `variables` entries and total degree at most
// `degree`, restricted to the variables marked free, in graded order.
std::vector<exponents> monomials_up_to(int degree, const std::vector<bool>& free);

class polynomial {
public:
    explicit polynomial(int variables = 0) : variables_(variables) {}
    static polynomial constant(int variables, const interval& value);
    // z_i
    static polynomial variable(int variables, int i);

    int variables() const { return variables_; }
    // Terms with a coefficient [0, 0] are not stored.
    const std::map<exponents, interval>& terms() const { return terms_; }
    // -1 for the zero polynomial.
    int degree() const;

    void add_term(const exponents& alpha, const interval& coefficient);
    interval coefficient(const exponents& alpha) const;

    polynomial& operator+=(const polynomial& q);
    polynomial& operator-=(const polynomial& q);
    friend polynomial operator+(polynomial p, const polynomial& q) { return p += q; }
    friend polynomial operator-(polynomial p, const polynomial& q) { return p -= q; }
    friend polynomial operator*(const polynomial& p, const polynomial& q);
    polynomial scaled(const interval& factor) const;
    // Every coefficient its midpoint.
    polynomial midpoints() const;
    polynomial power(int n) const;

    // d/dz_i
    polynomial derivative(int i) const;
    // z_i replaced by the value: the variable stays, of degree 0.
    polynomial with_fixed(int i, const interval& value) const;
    // The enclosure of the value over the box (one interval per variable),
    // each monomial over the box at once: a point box gives the value.
    interval range_over(const std::vector<interval>& box) const;

private:
    int variables_;
    std::map<exponents, interval> terms_;
};

// What stands in for a part of an expression that is not a polynomial and
// reads one variable alone, raised to a power: the subtree at `index`, that
// variable, the power (so that cosh(x)^2 in (cosh(x) u)^2 is one function).
using univariate_rule = std::function<std::optional<polynomial>(const tree_t& tree, int index,
                                                                const std::string& variable, int power)>;

// The expression as a polynomial in the variables that `substitutes` maps
// each of its names to (all of one number of variables); nullopt when it is
// not a polynomial of them (a function other than a power of a
// non-negative integer constant, a division by what is not a constant),
// unless `univariate` stands in for each largest part that is not and
// reads one variable. A name that the map lacks throws
// std::invalid_argument.
std::optional<polynomial> polynomial_of(const expression& e, const std::map<std::string, polynomial>& substitutes,
                                        const univariate_rule& univariate = {});

} // namespace occlp

#endif
