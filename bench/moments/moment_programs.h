// The semidefinite program of a problem file at one order, as the moment
// method builds it, and the bound that a solution of it proves: for the
// benchmarks that time the SDP solver alone.
#ifndef OCCLP_BENCH_MOMENT_PROGRAMS_H
#define OCCLP_BENCH_MOMENT_PROGRAMS_H

#include <chrono>
#include <string>

#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/semidefinite_program.h"
#include "problem_file.h"

namespace occlp {

struct moment_sdp {
    moment_sdp(const std::string& file, int order)
        : P(read_problem_file(file).problem), S(scaled_problem_at_order(P, order)),
          program(moment_relaxation(S, order)),
          E(eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()))),
          sdp(semidefinite_form(program, E))
    {
    }
    control_problem P;
    scaled_problem S;
    moment_program program;
    eliminated_unknowns E;
    semidefinite_program sdp;
};

// The bound that the solution's Gram matrices prove, as the moment method
// proves it.
inline double proved_bound(const moment_sdp& m, const sdp_solution& solution)
{
    const polynomial W = dual_polynomial(m.program, m.E, m.sdp, solution);
    return prove_by_sos(m.S, m.program, W, gram_per_block(m.sdp, solution)).bound;
}

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace occlp

#endif
