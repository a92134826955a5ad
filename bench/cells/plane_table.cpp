// The adaptive relaxation on the examples of two states: for each, the
// proved gap to the known optimal cost (or the bound beside a direct
// method's value) with the rounds, columns, rows and wall time, at the
// tolerances of the table. Prints a markdown table on standard output.
//
//   build/bench/plane_table [EXAMPLES_DIR]
//   build/bench/plane_table FILE DEGREE MARKING INITIAL_CELLS SECONDS [TOLERANCE]
//     one run with those settings, its progress on standard error
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "occlp/bracket/adaptive_report.h"
#include "occlp/cells/adaptive_picture.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "problem_file.h"

using namespace occlp;

namespace {

// The Van der Pol example's extremal by shooting on the necessary
// conditions: u = -p2 / 2 minimises the Hamiltonian x^2 + y^2 + u^2 + p1 y +
// p2 (-x + (1 - x^2) y + u); Newton on p(0) (differences, damped) brings
// the classical Runge-Kutta solution from (1, 0) to the origin at t = 2.
// Returns the cost of that control.
double van_der_pol_extremal_cost()
{
    using state = std::array<double, 5>; // x, y, p1, p2, cost
    auto rate = [](const state& s) {
        const double x = s[0], y = s[1], p1 = s[2], p2 = s[3], u = -p2 / 2;
        return state{y, -x + (1 - x * x) * y + u, -(2 * x - p2 * (1 + 2 * x * y)), -(2 * y + p1 + p2 * (1 - x * x)),
                     x * x + y * y + u * u};
    };
    auto flow = [&](double a, double b) {
        state s{1, 0, a, b, 0};
        const int steps = 8000;
        const double h = 2.0 / steps;
        for (int i = 0; i < steps; ++i) {
            state k[4], t = s;
            for (int stage = 0; stage < 4; ++stage) {
                k[stage] = rate(t);
                const double c = stage < 2 ? h / 2 : h;
                for (int j = 0; j < 5; ++j) t[j] = s[j] + c * k[stage][j];
            }
            for (int j = 0; j < 5; ++j) s[j] += h / 6 * (k[0][j] + 2 * k[1][j] + 2 * k[2][j] + k[3][j]);
        }
        return s;
    };
    auto miss = [](const state& s) { return std::fabs(s[0]) + std::fabs(s[1]); };
    double a = 0.0, b = 0.0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const state f = flow(a, b);
        if (miss(f) < 1e-12) break;
        const double e = 1e-7;
        const state fa = flow(a + e, b), fb = flow(a, b + e);
        const double j11 = (fa[0] - f[0]) / e, j12 = (fb[0] - f[0]) / e, j21 = (fa[1] - f[1]) / e,
                     j22 = (fb[1] - f[1]) / e, det = j11 * j22 - j12 * j21;
        const double da = (j22 * f[0] - j12 * f[1]) / det, db = (-j21 * f[0] + j11 * f[1]) / det;
        double step = 1.0;
        while (step > 1e-6 && !(miss(flow(a - step * da, b - step * db)) < miss(f))) step /= 2;
        a -= step * da;
        b -= step * db;
    }
    return flow(a, b)[4];
}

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
    const double extremal = van_der_pol_extremal_cost();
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
    std::printf("\nVan der Pol: the extremal found by shooting costs %.12g; the best proved bound is below it.\n",
                extremal);
    return 0;
}
