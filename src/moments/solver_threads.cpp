/*
 * Settles how many BLAS threads a solver process gets and builds the environment that tells it. An
 * explicit request comes first, then the user's variable, then the cores left free by the measured
 * load. This process's own environment is only read, not changed.
 */
#include "occlp/moments/solver_threads.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <unistd.h>

namespace occlp {

namespace {

constexpr const char* thread_variables[] = {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"};

// A positive whole number, nothing else; 0 otherwise.
int positive_whole(const char* text)
{
    if (!text || !*text) return 0;
    // strtol reports overflow through errno but does not clear it. "8" gives 8; "8 cores", "0" and
    // "5000" give 0, which solver_threads takes as unset.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 4096) return 0;
    return static_cast<int>(value);
}

bool names_variable(const char* entry, const char* name)
{
    const std::size_t n = std::strlen(name);
    // The '=' keeps a longer name with the same beginning apart.
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

} // namespace

machine_load current_machine_load()
{
    machine_load load;
    // The affinity mask is what a batch system (or taskset) leaves us; the
    // online count where it cannot be read.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        load.cores = CPU_COUNT(&mask);
    else
        load.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    load.cores = std::max(1, load.cores);
    double average[1] = {0.0};
    // Where the average cannot be had, the load stays 0 and all cores count as free.
    if (getloadavg(average, 1) == 1) load.load_average = average[0];
    return load;
}

int automatic_threads(const machine_load& load, int sweep_ranks)
{
    if (sweep_ranks > 1) return 1;
    // 8 cores under a load of 2.6 leave 5; under a load of 11 the difference is -3, raised to 1
    // below.
    const long free_cores = std::lround(static_cast<double>(load.cores) - load.load_average);
    return static_cast<int>(std::clamp(free_cores, 1L, static_cast<long>(std::max(1, load.cores))));
}

int solver_threads(int asked, const char* user_setting, const machine_load& load, int sweep_ranks)
{
    if (asked > 0) return asked;
    if (const int set = positive_whole(user_setting)) return set;
    // The ranks matter only here: a count that was asked for or set holds in a sweep too.
    return automatic_threads(load, sweep_ranks);
}

std::vector<std::string> solver_environment(char* const* parent, int threads)
{
    std::vector<std::string> environment;
    for (char* const* entry = parent; entry && *entry; ++entry) {
        // Old entries are dropped and new ones appended, so each name occurs once even where the
        // parent repeats it.
        const bool replaced = std::any_of(std::begin(thread_variables), std::end(thread_variables),
                                          [entry](const char* name) { return names_variable(*entry, name); });
        if (!replaced) environment.emplace_back(*entry);
    }
    for (const char* name : thread_variables) environment.push_back(std::string(name) + "=" + std::to_string(threads));
    return environment;
}

} // namespace occlp
