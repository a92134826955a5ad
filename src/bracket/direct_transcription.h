// A direct transcription by collocation, solved by Ipopt: the states and
// the controls at the nodes and midpoints of a mesh of [0, T] are the
// unknowns (with the free components of the start and a free final time),
// the Hermite-Simpson defects are equality constraints, the state bounds,
// the fixed ends and the terminal box are bounds of the unknowns, and the
// cost is Simpson's rule on the running cost plus the terminal cost, with
// a penalty of 1e-7 on the squared steps of the controls (in units of
// their ranges) against the ringing of singular arcs. The derivatives are
// exact, from the expressions' symbolic derivatives: the first ones and
// the Hessian, a free final time's row included (it scales every step and
// moves every point's time). The mesh is refined where a control
// switches between its bounds and the interior or bends, where a state
// meets a bound, and everywhere while a fixed end is missed.
//
// Nothing here is proved: the control found, linear on quarters of the
// mesh's intervals along the parabola through its three values there,
// goes to the validated proof, which simulates the problem as written.
#ifndef OCCLP_DIRECT_TRANSCRIPTION_H
#define OCCLP_DIRECT_TRANSCRIPTION_H

#include <optional>
#include <string>
#include <vector>

#include "occlp/bracket/control_search.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct collocation_options {
    int first_intervals = 64;
    int most_intervals = 512;
    // Meshes refined after the first while intervals are flagged.
    int refinements = 12;
    deadline until = deadline::max();
    // The states kept inside their bounds by this share of the widths.
    double bound_margin = 0.0;
};

// The best control that collocation finds from the guess (a start in the
// initial box and a control in time), its times on the grid of 2^-20 and
// its cost simulated; nothing when Ipopt reaches no point that meets the
// constraints (or the deadline passes first). Never throws for a problem
// that check() accepts.
std::optional<found_control> collocation_search(const control_problem& P, const std::vector<double>& start,
                                                const time_control& guess, const collocation_options& options);

// Whether a control found by collocation is worth its proof: inside the
// state bounds and the terminal box along its simulation, a fixed end
// missed by less than 1e-3 (the proof's shooting meets it exactly).
bool worth_proving(const found_control& c);

} // namespace occlp

#endif
