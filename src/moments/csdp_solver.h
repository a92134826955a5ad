// csdp_solver: a semidefinite program solved by CSDP, the program, started
// with an argument vector in a private temporary directory (SDPA's sparse
// format in, its solution file out).
#ifndef OCCLP_CSDP_SOLVER_H
#define OCCLP_CSDP_SOLVER_H

#include <cmath>
#include <string>
#include <vector>

#include "occlp/moments/semidefinite_program.h"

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
    bool usable() const { return code == 0 || code == 3; }
    // Where CSDP finds, or nearly finds, that no z satisfies the program,
    // its X is the ray that would show it (A(X) = 0, tr(C X) > 0): `gram`
    // holds it, when CSDP wrote it.
    bool says_infeasible() const { return code == 2 || code == 6; }
};

// Solves the program; `seconds` bounds the wall time (CSDP is stopped past
// it). Throws std::runtime_error when CSDP cannot be started.
sdp_solution solve_with_csdp(const semidefinite_program& sdp, double seconds = HUGE_VAL);

// What CSDP's exit code means.
std::string csdp_status(int code);

} // namespace occlp

#endif
