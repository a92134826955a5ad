// csdp_solver: a semidefinite program solved by CSDP, the program, started
// with an argument vector in a private temporary directory (SDPA's sparse
// format in, its solution file out), with the BLAS threads that
// solver_threads.h chooses, its iterations read as it writes them.
#ifndef OCCLP_CSDP_SOLVER_H
#define OCCLP_CSDP_SOLVER_H

#include <cmath>
#include <string>
#include <vector>

#include "occlp/moments/semidefinite_program.h"
#include "occlp/moments/solver_progress.h"

namespace occlp {

// A dense symmetric matrix, row by row.
using symmetric_matrix = std::vector<std::vector<double>>;

struct sdp_solution {
    // CSDP's exit code: 0 solved, 3 solved to less than full accuracy;
    // anything else a failure that `status` describes.
    int code = -1;
    std::string status;
    std::vector<double> z;          // the free moments
    std::vector<symmetric_matrix> gram; // X, per SDP block
    double value = NAN;             // objective . z + the constant
    int threads = 0;                // the BLAS threads CSDP had
    bool usable() const { return code == 0 || code == 3; }
    // Where CSDP finds, or nearly finds, that no z satisfies the program,
    // its X is the ray that would show it (A(X) = 0, tr(C X) > 0): `gram`
    // holds it, when CSDP wrote it.
    bool says_infeasible() const { return code == 2 || code == 6; }
};

struct csdp_settings {
    double seconds = HUGE_VAL; // CSDP is stopped past it
    int threads = 0;           // BLAS threads; 0: solver_threads chooses
    int sweep_ranks = 1;       // processes of a sweep that share the machine
    iterate_observer observer; // called with each iteration, when set
};

// Solves the program. Throws std::runtime_error when CSDP cannot be
// started.
sdp_solution solve_with_csdp(const semidefinite_program& sdp, const csdp_settings& settings);
inline sdp_solution solve_with_csdp(const semidefinite_program& sdp, double seconds = HUGE_VAL)
{
    csdp_settings settings;
    settings.seconds = seconds;
    return solve_with_csdp(sdp, settings);
}

// What CSDP's exit code means.
std::string csdp_status(int code);

} // namespace occlp

#endif
