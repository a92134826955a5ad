// taylor: interval Taylor coefficients in time, by variable name.
//
// For each variable, the coefficients x_0, x_1, ... of a series
// x(t) = sum x_k t^k whose intervals enclose the coefficients of every
// solution (or every quantity along the solutions) that the series stands
// for. Variables may carry different numbers of coefficients; a coefficient
// a variable lacks reads as [0, 0] (a quantity constant in time).
#ifndef OCCLP_TAYLOR_H
#define OCCLP_TAYLOR_H

#include <map>
#include <string>
#include <vector>

#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

class taylor {
public:
    using coefficients = std::vector<interval>;
    using map_type = std::map<std::string, coefficients>;
    using iterator = map_type::iterator;
    using const_iterator = map_type::const_iterator;

    // No variables.
    taylor() = default;
    // Each variable of the box with the single coefficient of order 0, its
    // interval.
    explicit taylor(const domain& box);

    // The map interface: subscripting inserts a missing name without
    // coefficients.
    coefficients& operator[](const std::string& name) { return vars_[name]; }
    iterator begin() noexcept { return vars_.begin(); }
    iterator end() noexcept { return vars_.end(); }
    const_iterator begin() const noexcept { return vars_.begin(); }
    const_iterator end() const noexcept { return vars_.end(); }
    const_iterator find(const std::string& name) const { return vars_.find(name); }
    std::size_t count(const std::string& name) const { return vars_.count(name); }
    std::size_t size() const noexcept { return vars_.size(); }
    bool empty() const noexcept { return vars_.empty(); }

    // Coefficient k of `name`; [0, 0] when the variable is missing or has
    // fewer than k + 1 coefficients.
    interval coefficient(const std::string& name, std::size_t k) const;

    // Each variable's Taylor polynomial at the time interval h, summed from
    // order 0 as value + c_k * h^k. No remainder term: this encloses the
    // polynomial, not the solution.
    domain evaluate(const interval& h) const;

    // On standard output, per variable in name order: an empty line, the name
    // and ": " on a line, then "k:" and the interval and "," for every
    // coefficient on one line; one more end of line after the last variable.
    void out() const;

private:
    map_type vars_;
};

} // namespace occlp

#endif
