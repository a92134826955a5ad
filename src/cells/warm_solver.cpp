/*
 * Solves one assembled linear program after another with CLP, starting each from the basis of the
 * last success. A solve scales the objective, loads the matrix afresh, applies the remembered
 * statuses by key, and tries up to three simplex runs. Only an optimum replaces the stored basis
 * and solution, so a failure leaves both as they were. Statuses passed from a parent column to its
 * child go into that same stored basis, so this has to happen after the solve that produced it and
 * before the next one.
 */
#include "occlp/cells/warm_solver.h"

#include <coin/ClpSimplex.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace occlp {

struct warm_solver::clp {
    ClpSimplex model;
};

warm_solver::warm_solver() : clp_(std::make_unique<clp>()) {}
// Defined here, where clp is complete, because unique_ptr needs the full type to delete it.
warm_solver::~warm_solver() = default;

int warm_solver::status() const { return clp_->model.status(); }

namespace {

// CLP's infinity where the program has none.
std::vector<double> finite_or_clp_infinity(std::vector<double> bounds)
{
    for (double& b : bounds)
        if (std::isinf(b)) b = b > 0.0 ? COIN_DBL_MAX : -COIN_DBL_MAX;
    return bounds;
}

// A power of two that brings the objective's largest magnitude to 1 where
// it lies outside [2^-20, 2^40]: CLP refuses costs from 1e25 on, and its
// absolute tolerances (1e-9) see costs of 1e-26 as 0; exact both ways.
double objective_scale(const std::vector<double>& objective)
{
    double largest = 0.0;
    for (const double c : objective) largest = std::fmax(largest, std::fabs(c));
    if (!std::isfinite(largest) || largest == 0.0 || (largest >= 0x1p-20 && largest <= 0x1p40)) return 1.0;
    // For a largest cost of 1e20, ilogb gives 66, and dividing by 2^66 leaves about 1.36.
    return std::ldexp(1.0, std::ilogb(largest));
}

} // namespace

std::string warm_solver::status_meaning(int status)
{
    switch (status) {
    case 0: return "optimal";
    case 1: return "infeasible as CLP computes it: no admissible trajectory seems to exist (or the rows are too badly scaled for it)";
    case 2: return "unbounded: the rows leave the cost without a lower bound";
    case 3: return "stopped at the solver's limit of iterations or time";
    case 4: return "stopped by numerical trouble";
    default: return "stopped by the solver (status " + std::to_string(status) + ")";
    }
}

bool warm_solver::solve(const assembled_program& lp, double max_seconds)
{
    const auto began = std::chrono::steady_clock::now();
    ClpSimplex& model = clp_->model;
    const int rows = lp.rows(), columns = lp.columns();
    const double scale = objective_scale(lp.objective);
    std::vector<double> objective = lp.objective;
    for (double& c : objective) c /= scale;
    std::vector<int> length(columns);
    // start holds one entry more than there are columns, so each length is a difference of
    // neighbours.
    for (int j = 0; j < columns; ++j) length[j] = lp.start[j + 1] - lp.start[j];
    const std::vector<CoinBigIndex> start(lp.start.begin(), lp.start.end());
    const CoinPackedMatrix matrix(true, rows, columns, start.back(), lp.element.data(), lp.index.data(), start.data(),
                                  length.data(), 0.0, 0.0);
    const std::vector<double> column_lower(columns, 0.0), column_upper(columns, COIN_DBL_MAX);
    const std::vector<double> row_lower = finite_or_clp_infinity(lp.row_lower),
                              row_upper = finite_or_clp_infinity(lp.row_upper);
    model.loadProblem(matrix, column_lower.data(), column_upper.data(), objective.data(), row_lower.data(),
                      row_upper.data());
    model.setLogLevel(0);
    model.setPrimalTolerance(1e-9);
    model.setDualTolerance(1e-9);
    // Statuses are matched by key because positions shift between programs. The mix need not be a
    // proper basis: two children of one basic parent both come in basic.
    if (!column_status_.empty()) {
        for (int j = 0; j < columns; ++j) {
            const auto known = column_status_.find(lp.column_keys[j]);
            model.setColumnStatus(j, known != column_status_.end() ? static_cast<ClpSimplex::Status>(known->second)
                                                                   : ClpSimplex::atLowerBound);
        }
        // A new row with its slack basic adds one basic variable for one more row, and starts with
        // a zero dual.
        for (int i = 0; i < rows; ++i) {
            const auto known = row_status_.find(lp.row_keys[i]);
            model.setRowStatus(i, known != row_status_.end() ? static_cast<ClpSimplex::Status>(known->second)
                                                             : ClpSimplex::basic);
        }
    }
    // One limit for every try: CLP stops at it as at its iteration limit.
    model.setMaximumWallSeconds(std::isfinite(max_seconds) ? std::max(max_seconds, 0.0) : -1.0);
    // CLP's status 3 covers iterations as well as time, so the clock tells them apart. Each call
    // also refreshes timed_out_.
    const auto out_of_time = [&] {
        timed_out_ = model.status() == 3 &&
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >= max_seconds;
        return timed_out_;
    };
    timed_out_ = false;
    model.dual();
    if (model.status() != 0 && !out_of_time()) { // from scratch when the warm start went wrong
        model.allSlackBasis(true);
        model.dual();
    }
    // Even a verdict of infeasible is tried again; only running out of time skips the remaining
    // attempts.
    if (model.status() != 0 && !out_of_time()) model.primal();
    if (model.status() != 0) {
        out_of_time();
        return false;
    }

    // Clearing first drops the keys of columns and rows that have left the program.
    column_status_.clear();
    row_status_.clear();
    for (int j = 0; j < columns; ++j) column_status_[lp.column_keys[j]] = model.getColumnStatus(j);
    for (int i = 0; i < rows; ++i) row_status_[lp.row_keys[i]] = model.getRowStatus(i);
    solution_.objective = model.objectiveValue() * scale;
    solution_.column_values.assign(model.primalColumnSolution(), model.primalColumnSolution() + columns);
    solution_.row_duals.assign(model.dualRowSolution(), model.dualRowSolution() + rows);
    solution_.reduced_costs.assign(model.dualColumnSolution(), model.dualColumnSolution() + columns);
    // Duals and reduced costs are in units of the scaled objective, so they are multiplied back;
    // the column values do not depend on the scale.
    for (double& y : solution_.row_duals) y *= scale;
    for (double& d : solution_.reduced_costs) d *= scale;
    return true;
}

void warm_solver::inherit(long long parent, long long child)
{
    const auto known = column_status_.find(parent);
    // A parent without a status leaves the child unrecorded, and it then starts at its lower
    // bound.
    if (known != column_status_.end()) column_status_[child] = known->second;
}

} // namespace occlp
