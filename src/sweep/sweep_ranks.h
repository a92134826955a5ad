// A sweep shared among the ranks of an MPI run (mpirun, or srun under
// Slurm). Rank 0 hands the points out one at a time as ranks finish, since
// points differ in cost by orders of magnitude, solves points itself in the
// meantime, and alone receives the rows. MPI is used by the sweep alone: a
// process that no MPI launcher started never initializes it.
#ifndef OCCLP_SWEEP_RANKS_H
#define OCCLP_SWEEP_RANKS_H

#include <cstddef>
#include <vector>

#include "occlp/sweep/sweep_run.h"

namespace occlp {

// Whether this program was built with MPI.
bool built_with_mpi();
// Whether an MPI launcher started this process, and its rank there (0
// when none did), read from the launcher's environment before MPI starts.
bool started_by_mpi_launcher();
int launcher_rank();
// The number of processes the launcher says it started (0 when it says none).
int launcher_size();
// Whether srun started several copies without MPI (no --mpi=pmix): each
// would solve every point and write the same table.
bool copies_without_mpi();

// MPI from construction to destruction, for one thread that calls it and
// others that do not. Throws std::runtime_error without MPI.
class mpi_session {
public:
    mpi_session();
    ~mpi_session();
    mpi_session(const mpi_session&) = delete;
    mpi_session& operator=(const mpi_session&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }

private:
    int rank_ = 0, size_ = 1;
};

// On every rank: rank 0 gives out `points` (the others' lists are not read)
// and calls `finished` for every row, its own and the others', one at a
// time; every rank returns when all points are solved. The outcome is the
// whole run's on rank 0, the rank's own elsewhere.
sweep_outcome solve_points_on_ranks(const mpi_session& session, const sweep_grid& grid,
                                    const std::vector<std::size_t>& points, const point_solver& solve,
                                    const row_sink& finished);

} // namespace occlp

#endif
