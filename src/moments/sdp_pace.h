// sdp_pace: how long an SDP of a given size takes on this machine, from
// the ones already solved, so that no solve is begun that would end past
// a run's time limit.
#ifndef OCCLP_SDP_PACE_H
#define OCCLP_SDP_PACE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "occlp/moments/semidefinite_program.h"

namespace occlp {

// The work of an interior-point solve of the SDP, per iteration: the
// Schur complement of m free moments over the blocks (m^2 n^2 and m n^3 a
// block of size n) and its Cholesky factor (m^3 / 3).
inline double sdp_work(const semidefinite_program& sdp)
{
    const double m = sdp.variables;
    double squares = 0.0, cubes = 0.0;
    for (const int n : sdp.block_sizes) {
        squares += static_cast<double>(n) * n;
        cubes += static_cast<double>(n) * n * n;
    }
    return m * m * m / 3.0 + m * m * squares + m * cubes;
}

// sdp_work before the elimination, which a large program pays for in
// minutes, and per block: the free moments at least the unknowns less the
// rows, a block reached by at most its measure's unknowns (where the
// program falls into pieces, slabs of time each with its own blocks, most
// pairs of moments share no block). Measured in 1 to 24 slabs at orders 3
// to 5 on a loaded machine, within a factor 2 either way (more slabs take
// longer than this, a higher order in fewer slabs less).
inline double program_work(const moment_program& program)
{
    std::vector<double> unknowns_of(program.measures.size(), 0.0);
    for (const auto& unknown : program.unknowns) unknowns_of[unknown.first] += 1.0;
    const double m = std::max(0.0, static_cast<double>(program.unknowns.size()) -
                                       static_cast<double>(program.rows.size()));
    double work = m * m * m / 3.0;
    for (const moment_block& block : program.blocks) {
        const double n = static_cast<double>(block.basis.size()), mb = std::min(m, unknowns_of[block.measure]);
        work += mb * mb * n * n + mb * n * n * n;
    }
    return work;
}

// This machine's pace: the seconds a program took (building, solving and
// proving) per unit of its SDP's work, measured at the largest one done,
// and the time of starting the solver, which no size takes away.
struct sdp_pace {
    static constexpr double start_seconds = 0.05;
    static constexpr double margin = 1.25; // iterations vary from program to program
    double seconds_per_work = NAN;
    double largest_work = 0.0;

    // A smaller program after a larger one says little of the larger ones
    // (measured: a slab of order 5 in 10 s, after 12 slabs of order 4 in
    // 114 s, made 18 slabs look like 130 s; CSDP stopped them at 128 s).
    void measured(double work, double seconds)
    {
        if (!(work > 0.0) || work < largest_work) return;
        largest_work = work;
        seconds_per_work = std::max(0.0, seconds - start_seconds) / work;
    }
    // NaN before any program is measured.
    double predicted(double work) const { return start_seconds + margin * seconds_per_work * work; }
};

} // namespace occlp

#endif
