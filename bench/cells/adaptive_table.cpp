// The adaptive relaxation against the grid method on the turnpike example:
// for each tolerance, the proved gap to 9 - 8 ln 2 with the rounds, columns,
// rows and wall time of the adaptive method; for each grid N, the grid
// method's proved gap, columns and solve time (CLP), beside the columns and
// time the adaptive method needed to prove the same gap, and their ratios;
// and the bracket of the optimal cost with the proved upper bound.
// Prints markdown tables on standard output.
//
//   build/bench/adaptive_table [largest grid N, default 250]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <string>

#include <glpk.h>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/grid/dual_bound.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"

using namespace occlp;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `body` with standard output and standard error sent nowhere: the grid
// method lists its rows, GLPK and CLP log their work.
void quietly(const std::function<void()>& body)
{
    std::fflush(nullptr);
    std::cout.flush();
    const int out = dup(1), err = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    body();
    std::fflush(nullptr);
    std::cout.flush();
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(null);
}

} // namespace

int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 250;
    // The grid method writes its scene into output/: a scratch directory.
    char directory[] = "/tmp/occlp-adaptive-table-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0 || std::system("mkdir output") != 0) {
        std::cerr << "adaptive_table: cannot prepare a working directory\n";
        return 1;
    }
    const control_problem P = turnpike_control_problem();
    const double optimum = turnpike_optimal_cost();

    std::printf("| adaptive, tolerance | proved gap | rounds | columns | rows | wall s |\n|---|---|---|---|---|---|\n");
    for (const double tolerance : {1e-3, 1e-4, 1e-5, 1e-6, 1e-7}) {
        adaptive_options options;
        options.tolerance = tolerance;
        const auto start = std::chrono::steady_clock::now();
        const adaptive_result r = solve_adaptive(P, options, nullptr);
        std::printf("| %.0e | %.2e | %d | %d | %d | %.3f |\n", tolerance, optimum - r.proved_bound, r.rounds, r.columns,
                    r.rows, seconds_since(start));
        std::fflush(stdout);
    }

    // Both sides: the lower bound and the proved cost of the control read
    // from it, the bracket's relative width and the wall time of each part.
    std::printf("\n| adaptive, tolerance | proved lower bound | proved upper bound | relative width | lower s | upper s | "
                "total s | pieces |\n|---|---|---|---|---|---|---|---|\n");
    for (const double tolerance : {1e-3, 1e-4, 1e-5, 1e-6}) {
        adaptive_options options;
        options.tolerance = tolerance;
        const auto start = std::chrono::steady_clock::now();
        const adaptive_result r = solve_adaptive(P, options, nullptr);
        const double lower_seconds = seconds_since(start);
        const upper_bound_result upper = certified_upper_bound(P, guide_from_measure(r));
        const double total = seconds_since(start);
        std::printf("| %.0e | %.12g | %.12g | %.2e | %.2f | %.2f | %.2f | %zu |\n", tolerance, r.proved_bound,
                    upper.proved ? upper.value : NAN, (upper.value - r.proved_bound) / upper.value, lower_seconds,
                    total - lower_seconds, total, upper.found.control.pieces());
        std::fflush(stdout);
    }

    // One adaptive run far enough for every grid's gap: the first round that
    // proves it.
    adaptive_options far;
    far.tolerance = 1e-7;
    const adaptive_result history = solve_adaptive(P, far, nullptr);

    std::printf("\n| grid N | columns | proved gap | solve s (CLP) | adaptive columns for that gap | adaptive s | "
                "columns ratio | time ratio |\n|---|---|---|---|---|---|---|---|\n");
    for (int n = 50; n <= largest; n += 50) {
        double gap = 0.0, solve = 0.0;
        int columns = 0;
        quietly([&] {
            glp_term_out(GLP_OFF);
            const auto problem = make_turnpike(n);
            append_grid_rows(*problem);
            const auto start = std::chrono::steady_clock::now();
            problem->solve_with_clp("scene.pov");
            solve = seconds_since(start);
            gap = optimum - certify_lower_bound(problem->lp.get()).value;
            columns = problem->cardinal_variable();
        });
        const adaptive_round* same = nullptr;
        for (const adaptive_round& r : history.history)
            if (optimum - r.proved_bound <= gap) {
                same = &r;
                break;
            }
        if (same)
            std::printf("| %d | %d | %.3e | %.2f | %d | %.4f | %.0f | %.0f |\n", n, columns, gap, solve, same->columns,
                        same->seconds, double(columns) / same->columns, solve / same->seconds);
        std::fflush(stdout);
    }
    std::remove("output/scene.pov");
    rmdir("output");
    chdir("/");
    rmdir(directory);
    return 0;
}
