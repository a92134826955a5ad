// The adaptive relaxation on the examples of two states: for each, the
// proved gap to the known optimal cost (or the bound beside a direct
// method's value) with the rounds, columns, rows and wall time, at the
// tolerances of the table. Prints a markdown table on standard output.
//
//   build/bench/plane_table [EXAMPLES_DIR]
//   build/bench/plane_table FILE DEGREE MARKING INITIAL_CELLS SECONDS [TOLERANCE]
//     one run with those settings, its progress on standard error
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "adaptive_relaxation.h"
#include "adaptive_report.h"
#include "problem_file.h"

namespace {

void row(const std::string& name, const control_problem& P, const adaptive_result& r, double seconds)
{
    std::printf("| %s | %d | %d | %d | %.4g |", name.c_str(), r.rounds, r.columns, r.rows, seconds);
    std::printf(" %.10g |", r.proved_bound);
    if (P.known_optimal_cost) std::printf(" %.3g |", *P.known_optimal_cost - r.proved_bound);
    else std::printf(" — |");
    std::printf(" %s |\n", r.stopped_because.c_str());
    std::fflush(stdout);
}

adaptive_result timed(const control_problem& P, const adaptive_options& options, std::ostream* progress,
                      double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    adaptive_result r = solve_adaptive(P, options, progress);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("| example | rounds | columns | rows | seconds | proved bound | gap to the optimum | stopped because |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    if (argc >= 6) {
        const control_problem P = read_problem_file(argv[1]).problem;
        adaptive_options options;
        options.degree = std::atoi(argv[2]);
        options.marking_share = std::atof(argv[3]);
        options.initial_cells = std::atoi(argv[4]);
        options.max_seconds = std::atof(argv[5]);
        options.tolerance = argc > 6 ? std::atof(argv[6]) : 1e-4;
        double seconds = 0.0;
        const adaptive_result r = timed(P, options, &std::cerr, seconds);
        row(P.name, P, r, seconds);
        write_adaptive_picture_data(r, "cells.txt", "marginal.txt");
        return 0;
    }
    const std::string dir = argc > 1 ? argv[1] : "examples";
    for (const char* name : {"double_integrator", "linear_quadratic", "van_der_pol"}) {
        const control_problem P = read_problem_file(dir + "/" + name + ".toml").problem;
        for (const double tolerance : {1e-2, 1e-3}) {
            adaptive_options options;
            options.tolerance = tolerance;
            options.max_seconds = 120.0;
            double seconds = 0.0;
            const adaptive_result r = timed(P, options, nullptr, seconds);
            row(std::string(name) + ", tolerance " + (tolerance == 1e-2 ? "1e-2" : "1e-3"), P, r, seconds);
        }
    }
    return 0;
}
