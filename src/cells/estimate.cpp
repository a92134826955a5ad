/*
 * Turns one solve into figures for each cell. One assessor walks the mu cells and then the nu
 * cells, and its column counter runs on from cell to cell, so the solution's columns must stand in
 * that same order, corner by corner. The absolute row duals weight the widths that the columns are
 * measured against, and the bands that choose the axis to cut. The indicators are summed into the
 * gap at the end.
 */
#include "occlp/cells/estimate.h"

#include <cmath>

#include "occlp/cells/assembly.h"

namespace occlp {

namespace {

class assessor {
public:
    assessor(const cell_program& program, const lp_solution& solution) : program_(program), solution_(solution) {}

    // One cell whose columns begin at column j_, which moves past them.
    template <class Tracked>
    cell_assessment operator()(const Tracked& K, int corners, const interval* u)
    {
        cell_assessment a;
        for (int corner = 0; corner < corners; ++corner, ++j_) {
            const double width = weighted_width(K.cost, K.rows, corner);
            a.indicator += std::fabs(solution_.column_values[j_]) * width;
            // A column at value 0 can still make its cell competitive: with a weighted width of
            // 0.3, a reduced cost of 0.2 does so while adding nothing to the indicator.
            a.competitive = a.competitive || solution_.reduced_costs[j_] < width;
        }
        a.axis = axis_to_cut(K.cell().x, u, K.cost, K.rows);
        return a;
    }

private:
    double dual(std::size_t t) const { return solution_.row_duals[centre_row(t)]; }

    // The widths of a column's coefficients weighted by the row duals.
    double weighted_width(const corner_values& cost, const std::vector<corner_values>& rows, int corner) const
    {
        double width = cost.at[corner].width();
        for (std::size_t t = 0; t < rows.size(); ++t) width += std::fabs(dual(t)) * rows[t].at[corner].width();
        return width;
    }

    int axis_to_cut(const std::vector<interval>& x, const interval* u, const corner_values& cost,
                    const std::vector<corner_values>& rows) const
    {
        const int n = program_.dimension();
        std::vector<double> weight(cost.band);
        for (std::size_t t = 0; t < rows.size(); ++t)
            for (std::size_t a = 0; a < weight.size(); ++a) weight[a] += std::fabs(dual(t)) * rows[t].band[a];
        int best = -1;
        for (int a = 0; a < static_cast<int>(weight.size()); ++a) {
            // Indexes below n are entries of x, the rest stand for u. A nu cell passes a null u,
            // which the order of the tests keeps from being read.
            const bool splits =
                a < n ? !too_narrow(x[a]) : u && program_.coefficients().curved_in_control() && !too_narrow(*u);
            // The first axis that splits is taken even at weight 0, and a tie keeps the lower
            // index: weights 2, 5, 5 give axis 1 when all three split.
            if (splits && (best < 0 || weight[a] > weight[best])) best = a;
        }
        return best;
    }

    const cell_program& program_;
    const lp_solution& solution_;
    std::size_t j_ = 0;
};

} // namespace

assessment assess(const cell_program& program, const lp_solution& solution)
{
    const rounding_scope upward; // for the widths; an estimate needs no other rounding
    assessment result;
    assessor cell(program, solution);
    for (const mu_tracked& K : program.mu()) result.mu.push_back(cell(K, program.coefficients().mu_corners(), &K.cell().u));
    for (const nu_tracked& J : program.nu()) result.nu.push_back(cell(J, program.coefficients().nu_corners(), nullptr));
    for (const cell_assessment& a : result.mu) result.estimated_gap += a.indicator;
    for (const cell_assessment& a : result.nu) result.estimated_gap += a.indicator;
    return result;
}

} // namespace occlp
