// CSDP's BLAS threads on the order-3 program of the four-state chain (672
// free moments, blocks up to 84): the program built once, then solved with
// 1 and 2 threads, with the count the moment method chooses (the cores the
// load leaves free) and with OpenBLAS's own default (every core), each
// REPEATS times in turn; the best wall time of each, its ratio to one
// thread's, and the bound the solution proves.
//
//   build/bench/solver_threads [PROBLEM_FILE] [ORDER] [REPEATS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "moment_programs.h"
#include "occlp/moments/solver_threads.h"

using namespace occlp;

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : "bench/moments/four_state_chain.toml";
    const int order = argc > 2 ? std::atoi(argv[2]) : 3;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const moment_sdp m(file, order);
    const machine_load load = current_machine_load();
    const int automatic = automatic_threads(load);
    std::printf("%s at order %d: %d free moments, %zu blocks; %d cores, load %.2f: automatic %d threads\n",
                m.P.name.c_str(), order, m.sdp.variables, m.sdp.block_sizes.size(), load.cores, load.load_average,
                automatic);

    struct setting {
        std::string name;
        int threads;
        double best = HUGE_VAL;
        double bound = NAN;
    };
    // Last, what OpenBLAS takes unless told: a thread per core.
    std::vector<setting> settings{{"1", 1},
                                  {"2", 2},
                                  {"automatic (" + std::to_string(automatic) + ")", automatic},
                                  {"every core (" + std::to_string(load.cores) + ")", load.cores}};
    for (int round = 0; round < repeats; ++round)
        for (setting& s : settings) {
            csdp_settings run;
            run.threads = s.threads;
            const auto start = std::chrono::steady_clock::now();
            const sdp_solution solution = solve_with_csdp(m.sdp, run);
            const double seconds = seconds_since(start);
            if (!solution.usable()) {
                std::printf("%s threads: %s\n", s.name.c_str(), solution.status.c_str());
                continue;
            }
            s.best = std::min(s.best, seconds);
            s.bound = proved_bound(m, solution);
        }
    const double optimum = m.P.known_optimal_cost.value_or(NAN);
    std::printf("| threads | best wall s of %d | ratio to 1 thread | proved bound | gap |\n|---|---|---|---|---|\n",
                repeats);
    for (const setting& s : settings)
        std::printf("| %s | %.3g | %.2f | %.12g | %.2g |\n", s.name.c_str(), s.best, s.best / settings[0].best, s.bound,
                    optimum - s.bound);
    return 0;
}
