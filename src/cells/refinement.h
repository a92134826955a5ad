// The refinement stage: which cells to halve, and halving them.
//
// Dorfler marking: the cells with the largest indicators, until they carry
// the marking share of the sum, and with them every competitive cell (where
// the mass goes next when the marked ones are cut: the coarse cells around
// them, whose wide bands relax the rows most; cut at once, they save a round
// each). Each is halved along its axis; the halves' corners on the parent's
// outer side start from the parent corners' status in the solver's basis.
#ifndef OCCLP_REFINEMENT_H
#define OCCLP_REFINEMENT_H

#include "occlp/cells/cell_program.h"
#include "occlp/cells/estimate.h"
#include "occlp/cells/warm_solver.h"

namespace occlp {

// False, changing nothing, when no cell can be halved or the program would
// pass `max_columns`.
bool refine(cell_program& program, const assessment& assessed, double marking_share, int max_columns,
            warm_solver& solver);

} // namespace occlp

#endif
