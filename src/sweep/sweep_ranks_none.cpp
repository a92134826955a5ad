// Built without MPI: a sweep runs in one process.
#include <stdexcept>

#include "occlp/sweep/sweep_ranks.h"

namespace occlp {

bool built_with_mpi() { return false; }

mpi_session::mpi_session() { throw std::runtime_error("this occlp was built without MPI"); }
mpi_session::~mpi_session() = default;

sweep_outcome solve_points_on_ranks(const mpi_session&, const sweep_grid&, const std::vector<std::size_t>&,
                                    const point_solver&, const row_sink&)
{
    throw std::runtime_error("this occlp was built without MPI");
}

} // namespace occlp
