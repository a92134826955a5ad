// state_cells: the moment method with a value function in cells of the
// state box. The scaled coordinate xi_i of one state is cut at
// -1 = c_0 < c_1 < ... < c_J = 1; cell j has its own coordinate eta_j in
// [-1, 1] (xi_i = centre_j + width_j eta_j), its own occupation measure
// mu_j, its own start and end measures where X0 and XT meet it, and its own
// polynomial W_j(tau, xi with eta_j). At each inner cut a signed measure
// sigma_j over (tau, the other states), its moments free, carries what
// crosses from cell j to cell j + 1; in the dual it asks W_j = W_(j+1) on
// the face, up to the solver's accuracy.
//
// A trajectory may cross a face of the state any number of times, either
// way, or slide along it: a jump of W there, however small, is not sound.
// So the proof first makes W continuous by construction (continuous_cells):
// W_1 as the solver gives it, and
//   W*_(j+1) = W_(j+1) + (W*_j|eta_j = 1 - W_(j+1)|eta_(j+1) = -1),
// the correction constant in eta_(j+1), its coefficients intervals that
// enclose the exact ones. Every polynomial in each enclosure is proved at
// once, the exact W* among them, which equals its neighbour on every face
// exactly. Along an admissible trajectory d/dt W*(t, x(t)) is then, almost
// everywhere, the derivative of the piece it is in (also while it slides),
// so with r_j = l~ + dW*_j/dtau + grad W*_j . f~_j over the whole cell:
//   cost >= min_j min over X0 in cell j of W*_j(-1, .)
//         + mass(mu) min_j min r_j
//         + min_j min over XT in cell j of (m - W*_j),
// mass(mu) the horizon's (2, or from the earliest end where it is free):
// the time the trajectory spends in each cell is unknown, their sum not.
// In slabs of time each slab adds its own running term so, and each cut
// mass(rho) min_j min over cell j of (W*_(k+1),j(-1, .) - W*_k,j(1, .)).
#ifndef OCCLP_STATE_CELLS_H
#define OCCLP_STATE_CELLS_H

#include <iosfwd>
#include <vector>

#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_proof.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"

namespace occlp {

// The problem on xi_i in [from, to] in the cell's own coordinate eta in
// [-1, 1] at the same index: every datum read at xi_i = centre + width eta,
// the rate of eta the rate of xi_i over the width. The start and end boxes
// are left as the whole problem's (state_cells_relaxation cuts them).
// Enclosures of the exact data.
scaled_problem cell_problem(const scaled_problem& S, int state, double from, double to);

// Cells of the state within slabs of time (time_pieces.h): piece
// k J + j is cell j of slab k, in its own tau_k and eta_j. Between slabs
// a measure rho on each cell's states at the cut carries the trajectory on
// (the jump of W down there, forward in time, is what a slab's end
// costs); between cells of a slab, the signed sigma.
struct cells_program {
    moment_program program;
    int state = 0;                      // the state whose coordinate is cut
    std::vector<double> cuts;           // c_0 ... c_J in xi_state
    std::vector<double> slab_cuts;      // s_0 ... s_K in tau; {-1, 1}: one slab
    std::vector<scaled_problem> pieces; // per piece
    std::vector<int> row_piece;         // per row: the piece of its test function; -1 for the mass row
    std::vector<int> initial;           // nu0_j's, per cell (of the first slab); -1 where X0 misses it
    std::vector<int> occupation;        // mu's, per piece
    std::vector<int> terminal;          // nu's, per piece; -1 where no trajectory can end in it
    std::vector<int> face;              // sigma's, k (J - 1) + j: mass 0 in the proof, they have no term
    std::vector<int> time_face;         // rho's, k J + j: from slab k to slab k + 1 in cell j
    std::vector<interval> occupation_mass; // per slab: its cells' mu together
    std::vector<interval> time_face_mass;  // per inner time cut: its cells' rho together

    int cell_count() const { return static_cast<int>(cuts.size()) - 1; }
    int slab_count() const { return static_cast<int>(slab_cuts.size()) - 1; }
    int piece(int slab, int cell) const { return slab * cell_count() + cell; }
};

cells_program state_cells_relaxation(const scaled_problem& S, int state, const std::vector<double>& cuts, int order,
                                     const std::vector<double>& slab_cuts = {-1.0, 1.0});

// Per piece: W = - sum of w_i phi_i over its rows, as the solver gives them.
std::vector<polynomial> cell_functions(const cells_program& cells, const std::vector<double>& w);

// W* above, slab by slab: the first cell's W kept, each next cell
// corrected onto its neighbour's face.
std::vector<polynomial> continuous_cells(const cells_program& cells, const std::vector<polynomial>& W);

// Per measure: the polynomial whose least value over its support is its
// part of the bound (zero for the faces), W as given.
std::vector<polynomial> cell_residuals(const cells_program& cells, const std::vector<polynomial>& W);

// The bound that the W given prove once made continuous (continuous_cells):
// the cells' W as the solver gives them, or any others.
proof_terms prove_cells(const cells_program& cells, const std::vector<polynomial>& W,
                        const std::vector<symmetric_matrix>& gram);

// The cells variant of solve_moments for a problem already lifted: the
// state named options.cell_state (the first where empty) cut into
// options.state_cells equal cells, in options.pieces equal slabs of time
// with the orders rising; with options.pieces = 0, from one slab, each
// round doubling the slabs or raising the order, whichever the last rounds
// gained more per second from. Fills the result's history, bound and
// value function.
void solve_state_cells(const control_problem& P, const moment_options& options, moment_result& result,
                       std::ostream* progress);

} // namespace occlp

#endif
