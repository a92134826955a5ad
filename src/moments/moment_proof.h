// moment_proof: the lower bound of the optimal cost that a polynomial
// W(tau, xi) proves, whatever its origin (dual_certificate.h):
//   cost >= min over X0 of W(-1, .) + 2 min r + min over XT of (m - W(1, .)),
//   r = l~ + dW/dtau + grad_xi W . f~  over [-1, 1]^(n+2),
// every datum the problem's own, enclosed (scaled_problem.h). Each minimum
// is bounded by the SOS certificate that the SDP's Gram matrices give: for
// a measure's polynomial p and its blocks' localizers g_b,
//   p = sum_b g_b v_b^T G_b v_b + q,
// with G_b = L_b L_b^T for a factor L_b of the solver's X_b, so that the sum
// is non-negative on the support whatever the rounding (G_b is enclosed),
// and q, the leftover, is computed in interval arithmetic and bounded over
// the support monomial by monomial. An inaccurate X or W makes q larger and
// the bound weaker, never false.
#ifndef OCCLP_MOMENT_PROOF_H
#define OCCLP_MOMENT_PROOF_H

#include <vector>

#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/polynomial.h"
#include "occlp/moments/scaled_problem.h"

namespace occlp {

// W = - sum_i w_i phi_i over the rows' test functions (the mass row has
// none), w the rows' multipliers.
polynomial dual_polynomial(const moment_program& program, const std::vector<double>& w);

// One W per piece of a program whose rows' test functions belong to pieces
// (row_piece[i], -1 for none): W_p from piece p's rows alone.
std::vector<polynomial> dual_polynomials(const moment_program& program, const std::vector<int>& row_piece,
                                         int pieces, const std::vector<double>& w);

// The rows' multipliers that dual_polynomial reads W from (below).
std::vector<double> row_multipliers(const moment_program& program, const eliminated_unknowns& E,
                                    const semidefinite_program& sdp, const sdp_solution& solution);

// W from a solution: the rows' multipliers that make the cost, less what
// the Gram matrices' squares account for, vanish at the eliminated moments
// (what remains at the others is the solver's infeasibility).
polynomial dual_polynomial(const moment_program& program, const eliminated_unknowns& E,
                           const semidefinite_program& sdp, const sdp_solution& solution);

// The Gram matrix of each moment block; empty where the block was left out.
std::vector<symmetric_matrix> gram_per_block(const semidefinite_program& sdp, const sdp_solution& solution);

// The polynomial whose least value over a measure's support is that
// measure's term: W(-1, .) for nu0, r for mu, m - W(1, .) for nu.
polynomial residual_of(const scaled_problem& S, const moment_program& program, int measure, const polynomial& W);

struct proof_terms {
    double bound = 0.0;                  // rounded down; -inf where not finite
    std::vector<interval> terms;         // per measure: mass * least value
    std::vector<double> least;           // per measure: the proved least value
};

// `gram` holds one matrix per moment block of the program (empty where the
// block was left out of the SDP: no SOS term is then subtracted).
proof_terms prove_by_sos(const scaled_problem& S, const moment_program& program, const polynomial& W,
                         const std::vector<symmetric_matrix>& gram);

// The same for any program whose measure e contributes its mass times the
// least value of residuals[e] over its support.
proof_terms prove_residuals(const moment_program& program, std::vector<polynomial> residuals,
                            const std::vector<symmetric_matrix>& gram);

// Whether a solver's ray (Gram matrices X with A(X) = 0 and tr(C X) > 0 in
// the semidefinite form of the order's program, E its elimination) proves
// that the problem has no admissible trajectory: the bound the ray proves
// for the problem without its costs, whose optimum would be 0, is positive.
bool proves_infeasible(const scaled_problem& S, int order, const eliminated_unknowns& E, const sdp_solution& ray);

// The least value of p over the box that bounding each monomial at once
// proves, rounded down.
double least_over(const polynomial& p, const std::vector<interval>& box);

} // namespace occlp

#endif
