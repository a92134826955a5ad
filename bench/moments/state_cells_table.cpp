// The value function in cells of the state box against one polynomial and
// slabs of time alone, on the examples whose value functions kink: each
// run's proved lower bound, its gap to the known optimal cost and its
// seconds, the lower side alone within the same time. Prints a markdown
// table on standard output.
//
//   build/bench/state_cells_table [EXAMPLES_DIR] [SECONDS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "occlp/moments/moment_method.h"
#include "problem_file.h"

using namespace occlp;

namespace {

struct configuration {
    const char* name;
    int pieces;      // 0: slabs refined
    int state_cells; // 1: none
    const char* cell_state;
};

struct example {
    const char* file;
    std::vector<configuration> runs;
};

// The cut states: brockett's x (the circle's two halves), the obstacle's
// y (the two ways round the disk meet at y = 0), the others' first.
const std::vector<example> examples{
    {"brockett", {{"moments", 1, 1, ""}, {"pieces", 0, 1, ""}, {"2 cells in x", 1, 2, "x"},
                  {"2 cells in x, 4 slabs", 4, 2, "x"}, {"2 cells in x, slabs refined", 0, 2, "x"}}},
    {"obstacle", {{"moments", 1, 1, ""}, {"pieces", 0, 1, ""}, {"2 cells in y", 1, 2, "y"},
                  {"2 cells in y, 4 slabs", 4, 2, "y"}, {"2 cells in y, slabs refined", 0, 2, "y"}}},
    {"minimum_time", {{"moments", 1, 1, ""}, {"pieces", 0, 1, ""}, {"2 cells in x", 1, 2, "x"},
                      {"2 cells in x, slabs refined", 0, 2, "x"}}},
    {"bryson_denham", {{"moments", 1, 1, ""}, {"pieces", 0, 1, ""}, {"2 cells in x", 1, 2, "x"},
                       {"2 cells in x, slabs refined", 0, 2, "x"}}},
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "examples";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 72.0;
    std::printf("| example | optimal cost | run | proved bound | gap | best round | s |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const example& e : examples) {
        const control_problem P = read_problem_file(dir + "/" + e.file + ".toml").problem;
        for (const configuration& c : e.runs) {
            moment_options options;
            options.tolerance = 1e-9;
            options.max_seconds = seconds;
            options.pieces = c.pieces;
            options.state_cells = c.state_cells;
            options.cell_state = c.cell_state;
            const auto start = std::chrono::steady_clock::now();
            const moment_result r = solve_moments(P, options);
            const double took = seconds_since(start);
            const moment_round* best = nullptr;
            for (const moment_round& round : r.history)
                if (round.proved_bound == r.hierarchy_bound) best = &round;
            char best_round[64] = "—";
            if (best)
                std::snprintf(best_round, sizeof best_round, "order %d, %d cells, %d slabs", best->order, best->cells,
                              best->slabs);
            const double optimum = P.known_optimal_cost ? *P.known_optimal_cost : NAN;
            std::printf("| %s | %.10g | %s | %.10g | %.3g | %s | %.3g |\n", e.file, optimum, c.name, r.proved_bound,
                        optimum - r.proved_bound, best_round, took);
            std::fflush(stdout);
        }
    }
    return 0;
}
