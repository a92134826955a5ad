#include "occlp/cells/assembly.h"

#include <cmath>

namespace occlp {

namespace {

// CLP's tolerances cannot work with coefficients below this: they move into
// the row's band, which keeps the program a relaxation.
constexpr double negligible_coefficient = 1e-12;

// An interval as the centre-radius pair that the program's rows hold: the
// radius is rounded up, so that [c - r, c + r] holds the interval.
struct centred {
    double centre, radius;
};

centred centre_and_radius(const interval& x)
{
    rounding_scope upward; // free inside the assembly's own scope
    // Any centre in x will do: 0.5 lo + 0.5 hi stays in it rounded upward.
    centred c{x.isPoint() ? x.inf() : 0.5 * x.inf() + 0.5 * x.sup(), 0.0};
    c.radius = std::fmax(x.sup() - c.centre, c.centre - x.inf());
    if (std::fabs(c.centre) < negligible_coefficient) {
        c.radius = c.radius + std::fabs(c.centre);
        c.centre = 0.0;
    }
    return c;
}

long long slack_key(long test, int which) { return (3LL << 60) + 2LL * test + which; }
long long row_key(long test, int which) { return 2 + 2LL * test + which; } // 0 and 1: the mass rows

// The columns of a program as they are appended.
class column_writer {
public:
    explicit column_writer(assembled_program& lp) : lp_(lp) {}

    void entry(int row, double value)
    {
        lp_.index.push_back(row);
        lp_.element.push_back(value);
    }
    // The coefficients of one corner in the rows of the test functions.
    void rows_of(const std::vector<corner_values>& rows, int corner, double sign)
    {
        for (std::size_t t = 0; t < rows.size(); ++t) {
            const centred c = centre_and_radius(rows[t].at[corner]);
            if (c.centre != 0.0) entry(centre_row(t), sign * c.centre);
            if (c.radius != 0.0) entry(centre_row(t) + 1, -c.radius);
        }
    }
    void close(double cost, long long key)
    {
        lp_.start.push_back(static_cast<int>(lp_.index.size()));
        lp_.objective.push_back(cost);
        lp_.column_keys.push_back(key);
    }

private:
    assembled_program& lp_;
};

} // namespace

long long mu_key(long id, int corner) { return (1LL << 60) + (static_cast<long long>(id) << 8) + corner; }
long long nu_key(long id, int corner) { return (2LL << 60) + (static_cast<long long>(id) << 8) + corner; }

assembled_program assemble(const cell_program& program)
{
    const std::vector<tracked_test>& tests = program.tests();
    const int rows = centre_row(tests.size());
    assembled_program lp;
    // One switch of the rounding mode for the whole assembly: the centres
    // and radii are rounded as the rows' bands need.
    const rounding_scope upward;
    lp.row_lower.assign(rows, 0.0);
    lp.row_upper.assign(rows, 0.0);
    lp.row_keys = {0, 1};
    lp.row_lower[0] = lp.row_upper[0] = program.problem().horizon;
    lp.row_lower[1] = lp.row_upper[1] = 1.0;
    for (std::size_t t = 0; t < tests.size(); ++t) {
        const centred b = centre_and_radius(tests[t].rhs);
        const int i = centre_row(t);
        lp.row_lower[i] = lp.row_upper[i] = b.centre;
        lp.row_lower[i + 1] = -HUGE_VAL;
        lp.row_upper[i + 1] = b.radius;
        lp.row_keys.push_back(row_key(tests[t].id, 0));
        lp.row_keys.push_back(row_key(tests[t].id, 1));
    }
    column_writer column(lp);
    for (const mu_tracked& K : program.mu())
        for (int corner = 0; corner < program.coefficients().mu_corners(); ++corner) {
            column.entry(0, 1.0);
            column.rows_of(K.rows, corner, 1.0);
            column.close(K.cost.at[corner].inf(), mu_key(K.id, corner));
        }
    for (const nu_tracked& J : program.nu())
        for (int corner = 0; corner < program.coefficients().nu_corners(); ++corner) {
            column.entry(1, 1.0);
            column.rows_of(J.rows, corner, -1.0);
            column.close(J.cost.at[corner].inf(), nu_key(J.id, corner));
        }
    for (std::size_t t = 0; t < tests.size(); ++t)
        for (int which = 0; which < 2; ++which) {
            column.entry(centre_row(t), which == 0 ? -1.0 : 1.0);
            column.entry(centre_row(t) + 1, 1.0);
            column.close(0.0, slack_key(tests[t].id, which));
        }
    return lp;
}

program_duals read_duals(const cell_program& program, const std::vector<double>& row_duals)
{
    program_duals d;
    d.mu_mass = row_duals[0];
    d.nu_mass = row_duals[1];
    for (std::size_t t = 0; t < program.tests().size(); ++t) d.rows.push_back(row_duals[centre_row(t)]);
    return d;
}

void record_masses(cell_program& program, const std::vector<double>& z)
{
    const int n = program.dimension();
    const int mu_corners = program.coefficients().mu_corners(), nu_corners = program.coefficients().nu_corners();
    std::size_t j = 0;
    for (mu_tracked& K : program.mu()) {
        double upper_mass = 0.0;
        K.mass = 0.0;
        for (int corner = 0; corner < mu_corners; ++corner) {
            K.mass += z[j + corner];
            if (corner >> n & 1) upper_mass += z[j + corner];
        }
        // The upper u-corners' share of the mass places its mean control.
        const double upper = K.mass > 0.0 ? upper_mass / K.mass : 0.5;
        K.mean_control = K.cell().u.inf() + upper * (K.cell().u.sup() - K.cell().u.inf());
        j += mu_corners;
    }
    for (nu_tracked& J : program.nu()) {
        J.mass = 0.0;
        for (int corner = 0; corner < nu_corners; ++corner) J.mass += z[j++];
    }
}

} // namespace occlp
