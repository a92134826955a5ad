// time_pieces: the moment method with a value function in pieces of time.
// [-1, 1] in tau (the whole horizon) is cut at s_1 < ... < s_(K-1); slab k
// has its own time tau_k in [-1, 1], its own occupation measure mu_k and its
// own polynomial W_k(tau_k, xi), and the slabs meet through a measure rho_k
// on X at each cut (what slab k hands on, slab k + 1 starts from).
//
// The bound, for any W_1 ... W_K: along an admissible trajectory,
//   cost = W_1(-1, xi0) + sum_k integral of r_k
//        + sum_(k<K) (W_(k+1)(-1, xi(s_k)) - W_k(1, xi(s_k)))
//        + m(xi_T) - W_j(tau_j(T), xi_T),
// r_k = l~_k + dW_k/dtau_k + grad W_k . f~_k, j the slab where it ends, so
//   cost >= min W_1(-1, X0) + sum_k mass(mu_k) min r_k
//         + sum_k mass(rho_k) min over X of (W_(k+1)(-1, .) - W_k(1, .))
//         + sum_j mass(nu_j) min over XT of (m - W_j),
// every minimum over its measure's whole support and proved as the single
// polynomial's are (moment_proof.h), each mass taken at its worst within
// what it can be (exactly 1 or 2 where the final time is fixed). A jump of
// W down at a cut, forward in time, is what a face costs.
#ifndef OCCLP_TIME_PIECES_H
#define OCCLP_TIME_PIECES_H

#include <iosfwd>
#include <vector>

#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"

namespace occlp {

// -1 = s_0 < s_1 < ... < s_K = 1, K equal slabs.
std::vector<double> equal_slabs(int slabs);

// The problem on tau in [from, to] of the whole horizon, in the slab's own
// time tau_k in [-1, 1]: tau = centre + width tau_k, the running cost and
// the dynamics per unit of tau_k (width times those per unit of tau), the
// earliest end in tau_k. Enclosures of the exact data.
scaled_problem slab_problem(const scaled_problem& S, double from, double to);

struct pieces_program {
    moment_program program;
    std::vector<double> cuts;           // s_0 ... s_K
    std::vector<scaled_problem> slabs;  // per slab
    std::vector<int> row_slab;          // per row: the slab of its test function; -1 for the mass row
    int initial = -1;                   // nu0's measure
    std::vector<int> occupation;        // mu_k's, per slab
    std::vector<int> face;              // rho_k's, per inner cut
    std::vector<int> terminal;          // nu_k's, per slab; -1 where no trajectory can end in it
};

pieces_program time_pieces_relaxation(const scaled_problem& S, const std::vector<double>& cuts, int order);

// W_k = - sum of w_i phi_i over slab k's rows.
std::vector<polynomial> slab_functions(const pieces_program& pieces, const std::vector<double>& w);

// Per measure: the polynomial whose least value over its support is its
// term (see above).
std::vector<polynomial> piece_residuals(const pieces_program& pieces, const std::vector<polynomial>& W);

proof_terms prove_pieces(const pieces_program& pieces, const std::vector<polynomial>& W,
                         const std::vector<symmetric_matrix>& gram);

// The pieces variant of solve_moments for a problem already lifted: with
// options.pieces = K > 1, K equal slabs and the orders rising; with 0,
// from one slab, each round halving the slab whose running term costs the
// bound most or raising the order, whichever the last rounds gained more
// per second from. Fills the result's history, bound and value function.
void solve_time_pieces(const control_problem& P, const moment_options& options, moment_result& result,
                       std::ostream* progress);

} // namespace occlp

#endif
