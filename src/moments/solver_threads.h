// solver_threads: how many BLAS threads the SDP solver's process gets, and
// the environment that tells it. OpenBLAS's threads spin on their cores, so
// more threads than free cores slow a solve down by an order of magnitude or
// more (20x measured on the four-state chain of bench/moments/ on a loaded
// machine): the count follows the cores that are free.
#ifndef OCCLP_SOLVER_THREADS_H
#define OCCLP_SOLVER_THREADS_H

#include <string>
#include <vector>

namespace occlp {

// The cores this process may run on, and the machine's load average over
// the last minute.
struct machine_load {
    int cores = 1;
    double load_average = 0.0;
};
machine_load current_machine_load();

// The threads that the machine can spare: its cores less the load (rounded),
// at least one and at most the cores; one each where several ranks of a
// sweep share the machine out.
int automatic_threads(const machine_load& load, int sweep_ranks = 1);

// The count a solve takes: `asked` where positive (--solver-threads, or the
// problem file's solver_threads); else OPENBLAS_NUM_THREADS as the user set
// it (`user_setting`, null where unset; ignored unless a positive whole
// number); else the automatic count.
int solver_threads(int asked, const char* user_setting, const machine_load& load, int sweep_ranks = 1);

// The child's environment: `parent` (NAME=VALUE entries, null-terminated as
// `environ` is) with OPENBLAS_NUM_THREADS and OMP_NUM_THREADS replaced by, or
// added with, `threads`.
std::vector<std::string> solver_environment(char* const* parent, int threads);

} // namespace occlp

#endif
