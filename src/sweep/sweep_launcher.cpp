// What an MPI launcher leaves in the environment of the processes it starts:
// Open MPI's mpirun, and PMIx or PMI as srun sets them.
#include <cstdlib>
#include <string>

#include "occlp/sweep/sweep_ranks.h"

namespace occlp {

namespace {

const char* const rank_variables[] = {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"};

} // namespace

bool started_by_mpi_launcher()
{
    for (const char* name : rank_variables)
        if (std::getenv(name)) return true;
    return false;
}

int launcher_size()
{
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS"})
        if (const char* value = std::getenv(name)) return std::atoi(value);
    return 0;
}

bool copies_without_mpi()
{
    const char* tasks = std::getenv("SLURM_STEP_NUM_TASKS");
    return !started_by_mpi_launcher() && tasks && std::atoi(tasks) > 1;
}

int launcher_rank()
{
    for (const char* name : rank_variables)
        if (const char* value = std::getenv(name)) return std::atoi(value);
    if (copies_without_mpi())
        if (const char* task = std::getenv("SLURM_PROCID")) return std::atoi(task);
    return 0;
}

} // namespace occlp
