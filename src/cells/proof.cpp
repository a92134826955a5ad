#include "occlp/cells/proof.h"

#include <cmath>

#include "occlp/certificate/dual_certificate.h"

namespace occlp {

double proved_lower_bound(const interval& horizon, const std::vector<interval>& right_hand_sides, const program_duals& y,
                          const std::vector<bound_column>& columns)
{
    rounding_scope upward;
    interval total = interval(y.mu_mass) * horizon + interval(y.nu_mass);
    for (std::size_t t = 0; t < y.rows.size(); ++t) total = total + interval(y.rows[t]) * right_hand_sides[t];
    double least_mu = 0.0, least_nu = 0.0;
    for (const bound_column& c : columns) {
        interval d = interval(c.cost) - interval(c.terminal ? y.nu_mass : y.mu_mass);
        const interval sign(c.terminal ? -1.0 : 1.0);
        for (std::size_t t = 0; t < y.rows.size(); ++t) d = d - sign * interval(y.rows[t]) * (*c.rows)[t].at[c.corner];
        // An empty d (NaN ends) must not drop out of the minimum.
        if (!(d.inf() >= -HUGE_VAL)) return -HUGE_VAL;
        (c.terminal ? least_nu : least_mu) = std::fmin(c.terminal ? least_nu : least_mu, d.inf());
    }
    // The mass rows fix mu's mass to T and nu's to 1.
    dual_certificate certificate(total);
    certificate.add_group(horizon, least_mu);
    certificate.add_group(interval(1.0), least_nu);
    return certificate.lower_bound();
}

double proved_lower_bound(const cell_program& program, const program_duals& y)
{
    std::vector<bound_column> columns;
    for (const mu_tracked& K : program.mu())
        for (int corner = 0; corner < program.coefficients().mu_corners(); ++corner)
            columns.push_back({false, K.cost.at[corner].inf(), &K.rows, corner});
    for (const nu_tracked& J : program.nu())
        for (int corner = 0; corner < program.coefficients().nu_corners(); ++corner)
            columns.push_back({true, J.cost.at[corner].inf(), &J.rows, corner});
    std::vector<interval> rhs;
    for (const tracked_test& t : program.tests()) rhs.push_back(t.rhs);
    return proved_lower_bound(program.problem().horizon_enclosure(), rhs, y, columns);
}

chebyshev_series dual_combination(const cell_program& program, const program_duals& y)
{
    // Any multiple of W is as good a test function: where the duals are
    // large (costs of 1e20), a power of two brings their scale to 1, so
    // that W's row stays within the solver's reach.
    double largest = 0.0;
    for (const double d : y.rows) largest = std::fmax(largest, std::fabs(d));
    const double scale = largest > 0x1p20 && std::isfinite(largest) ? std::ldexp(1.0, -std::ilogb(largest)) : 1.0;
    chebyshev_series W(program.state_box());
    for (std::size_t t = 0; t < program.tests().size(); ++t)
        W.add(interval(y.rows[t] * scale), program.tests()[t].phi);
    return W;
}

} // namespace occlp
