/*
 * Stores interval coefficients per variable name and sums them as polynomials in time. Lookups of
 * absent entries fall back to a default interval instead of inserting anything.
 */
#include "occlp/expression/taylor.h"

#include <iostream>

namespace occlp {

taylor::taylor(const domain& box)
{
    for (const auto& [name, x] : box) vars_.emplace_hint(vars_.end(), name, coefficients{x});
}

interval taylor::coefficient(const std::string& name, std::size_t k) const
{
    const auto it = vars_.find(name);
    if (it == vars_.end() || k >= it->second.size()) return interval();
    return it->second[k];
}

domain taylor::evaluate(const interval& h) const
{
    domain result;
    for (const auto& [name, c] : vars_) {
        interval value;
        // Coefficients 1 and 2 at h = [0, 1] give 1 + 2h = [1, 3]. A variable without coefficients
        // keeps the initial interval.
        for (std::size_t k = 0; k < c.size(); ++k) value = value + c[k] * power(h, static_cast<int>(k));
        result[name] = value;
    }
    return result;
}

void taylor::out() const
{
    for (const auto& [name, c] : vars_) {
        std::cout << '\n' << name << ": " << '\n';
        for (std::size_t k = 0; k < c.size(); ++k) std::cout << k << ':' << c[k] << ',';
    }
    std::cout << '\n';
}

} // namespace occlp
