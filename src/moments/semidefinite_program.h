// semidefinite_program: a moment program, its rows eliminated, in the dual
// form that SDPA's sparse format and CSDP take:
//   minimise  objective . z  subject to  sum_k z_k A_k - C  positive semidefinite,
// one diagonal block per moment or localizing matrix that the free moments
// reach (a block of constants alone is left out).
#ifndef OCCLP_SEMIDEFINITE_PROGRAM_H
#define OCCLP_SEMIDEFINITE_PROGRAM_H

#include <iosfwd>
#include <vector>

#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_relaxation.h"

namespace occlp {

struct sdp_entry {
    int matrix = 0; // 0 for C, k + 1 for A_k
    int block = 0;  // 0-based
    int i = 0, j = 0; // 0-based, i <= j
    double value = 0.0;
};

struct semidefinite_program {
    int variables = 0;
    std::vector<double> objective;
    double objective_constant = 0.0; // the cost of the particular solution
    std::vector<int> block_sizes;
    // The SDP block of each moment block, -1 where it was left out.
    std::vector<int> block_of;
    std::vector<sdp_entry> entries;
};

semidefinite_program semidefinite_form(const moment_program& program, const eliminated_unknowns& E);

// SDPA's sparse format, every number with 17 digits.
void write_sdpa(std::ostream& out, const semidefinite_program& sdp);

} // namespace occlp

#endif
