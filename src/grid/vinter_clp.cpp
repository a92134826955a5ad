// The program solved by CLP's primal simplex, in process: the GLPK problem's
// matrix, bounds and objective are handed to CLP, its solution comes back to
// where the scene, the inspection and the certified bound read it, and its
// final basis is given to GLPK, whose simplex polishes it for the exact
// program, so that the certified bound can refine its duals.
#include <coin/ClpSimplex.hpp>
#include <coin/ClpSolve.hpp>
#include <coin/CoinMessageHandler.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <cmath>
#include <iostream>
#include <vector>

#include "occlp/grid/vinter.h"

namespace occlp {

namespace {

// CLP's tolerances (1e-7) cannot work with the coefficients near 1e-30 that
// the windows' ends give the smooth steps' rows: CLP is handed the matrix
// without them. The solution is then that of a program a hair different;
// the certified bound is proved on GLPK's exact one.
constexpr double negligible_coefficient = 1e-12;

// A GLPK row or column's bounds as CLP's pair, with infinities.
void bounds_of(int type, double lb, double ub, double& lower, double& upper)
{
    lower = type == GLP_FR || type == GLP_UP ? -COIN_DBL_MAX : lb;
    upper = type == GLP_FR || type == GLP_LO ? COIN_DBL_MAX : ub;
}

int glpk_status(ClpSimplex::Status status)
{
    switch (status) {
    case ClpSimplex::basic: return GLP_BS;
    case ClpSimplex::atLowerBound: return GLP_NL;
    case ClpSimplex::atUpperBound: return GLP_NU;
    case ClpSimplex::isFixed: return GLP_NS;
    default: return GLP_NF;
    }
}

} // namespace

void vinter::run_clp()
{
    glp_prob* const p = lp.get();
    const int rows = glp_get_num_rows(p), columns = glp_get_num_cols(p);

    std::vector<CoinBigIndex> start(columns + 1, 0);
    std::vector<int> index, length(columns), ind(rows + 1);
    std::vector<double> element, val(rows + 1);
    std::vector<double> column_lower(columns), column_upper(columns), objective(columns);
    for (int j = 1; j <= columns; ++j) {
        const int len = glp_get_mat_col(p, j, ind.data(), val.data());
        int kept = 0;
        for (int q = 1; q <= len; ++q) {
            if (std::fabs(val[q]) < negligible_coefficient) continue;
            index.push_back(ind[q] - 1);
            element.push_back(val[q]);
            ++kept;
        }
        length[j - 1] = kept;
        start[j] = start[j - 1] + kept;
        bounds_of(glp_get_col_type(p, j), glp_get_col_lb(p, j), glp_get_col_ub(p, j), column_lower[j - 1],
                  column_upper[j - 1]);
        objective[j - 1] = glp_get_obj_coef(p, j);
    }
    std::vector<double> row_lower(rows), row_upper(rows);
    for (int i = 1; i <= rows; ++i)
        bounds_of(glp_get_row_type(p, i), glp_get_row_lb(p, i), glp_get_row_ub(p, i), row_lower[i - 1],
                  row_upper[i - 1]);
    const CoinPackedMatrix matrix(true, rows, columns, start[columns], element.data(), index.data(), start.data(),
                                  length.data(), 0.0, 0.0);

    // CLP's log goes to standard error: standard output is the run's listing.
    CoinMessageHandler log(stderr);
    ClpSimplex model;
    model.passInMessageHandler(&log);
    model.setOptimizationDirection(glp_get_obj_dir(p) == GLP_MAX ? -1.0 : 1.0);
    // CLP refuses costs from 1e25 on: they go to it divided by a power of
    // two (the same basis is optimal), its value comes back multiplied.
    double largest = 0.0;
    for (const double c : objective) largest = std::fmax(largest, std::fabs(c));
    const double scale = std::isfinite(largest) && largest > 0x1p40 ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
    for (double& c : objective) c /= scale;
    model.loadProblem(matrix, column_lower.data(), column_upper.data(), objective.data(), row_lower.data(),
                      row_upper.data());
    // As CLP's own command does: presolve, then the primal simplex on
    // growing samples of the columns (sprint) where that pays.
    ClpSolve how;
    how.setSolveType(ClpSolve::usePrimalorSprint);
    how.setPresolveType(ClpSolve::presolveOn);
    model.initialSolve(how);
    if (model.status() != 0)
        std::cerr << "occlp: CLP did not end with an optimal solution (status " << model.status()
                  << "); the scene shows its last point\n";

    clp_solution_.assign(columns + 1, 0.0);
    for (int j = 0; j < columns; ++j) clp_solution_[j + 1] = model.primalColumnSolution()[j];
    clp_objective_ = model.objectiveValue() * scale + glp_get_obj_coef(p, 0);
    solved_by_clp_ = true;

    // The final basis, for the bound's refinement of the duals.
    for (int i = 0; i < rows; ++i) glp_set_row_stat(p, i + 1, glpk_status(model.getRowStatus(i)));
    for (int j = 0; j < columns; ++j) glp_set_col_stat(p, j + 1, glpk_status(model.getColumnStatus(j)));
    if (glp_factorize(p) != 0) {
        std::cerr << "occlp: CLP's final basis could not be factorised by GLPK\n";
        return;
    }
    // CLP solved the program without its tiniest coefficients: from its
    // basis GLPK's simplex makes, in a few iterations, the basis optimal for
    // the exact program, whose duals the bound refines. Quietly: standard
    // output is the run's listing.
    glp_smcp polish;
    glp_init_smcp(&polish);
    polish.msg_lev = GLP_MSG_OFF;
    glp_simplex(p, &polish);
}

} // namespace occlp
