// warm_solver: the solve stage. CLP's dual simplex on one assembled program
// after another, each started from the last one's basis, carried over by
// the keys of the columns and rows (new columns at their lower bound, new
// rows' slacks basic). The only unit of the method that knows the solver.
// The objective goes to the solver scaled by a power of two where it is
// larger or smaller than the solver works with, and the solution comes back
// unscaled.
#ifndef OCCLP_WARM_SOLVER_H
#define OCCLP_WARM_SOLVER_H

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "occlp/cells/assembly.h"

namespace occlp {

// What a solve found.
struct lp_solution {
    double objective = 0.0;
    std::vector<double> column_values, row_duals, reduced_costs;
};

class warm_solver {
public:
    warm_solver();
    ~warm_solver();
    warm_solver(const warm_solver&) = delete;
    warm_solver& operator=(const warm_solver&) = delete;

    // False, keeping the last solution, when no optimum is found (from the
    // last basis, from scratch, or by the primal simplex) within
    // `max_seconds` of wall time.
    bool solve(const assembled_program& lp, double max_seconds = HUGE_VAL);
    const lp_solution& solution() const { return solution_; }
    // Whether the last solve ended at its time limit: no other way is tried.
    bool timed_out() const { return timed_out_; }
    // CLP's status of the last solve (0: optimal), and what it means.
    int status() const;
    static std::string status_meaning(int status);

    // The column keyed `child` starts from the status of that keyed `parent`
    // in the last basis, where it had one.
    void inherit(long long parent, long long child);

private:
    struct clp;
    std::unique_ptr<clp> clp_;
    lp_solution solution_;
    bool timed_out_ = false;
    // The last basis, by key (CLP's status values).
    std::map<long long, int> column_status_, row_status_;
};

} // namespace occlp

#endif
