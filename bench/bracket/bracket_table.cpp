// Both sides of the bracket on every control problem of examples/: the
// moment method's proved lower bound (the tightest of the methods), then the
// proved upper bound of a control sought from its value function's feedback,
// the seconds of the search and of the proof, the bracket's relative width
// and how far the upper bound lies above the known optimal cost. Prints a
// markdown table on standard output.
//
//   build/bench/bracket_table [EXAMPLES_DIR] [TOLERANCE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "occlp/bracket/upper_bound.h"
#include "occlp/moments/moment_method.h"
#include "example_problems.h"

using namespace occlp;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How the fixed ends were met: by offsets of the control, by stretches of
// time, or nothing to meet.
std::string shooting_text(const upper_bound_result& upper)
{
    const control_offsets& shot = upper.proof.shooting;
    if (shot.empty()) return "free end";
    return shot.stretches.front() ? "stretches of time" : "offsets of the control";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "examples";
    const double tolerance = argc > 2 ? std::atof(argv[2]) : 1e-9;
    std::printf("| example | optimal cost | proved lower bound | s | proved upper bound | search s | proof s | "
                "relative width | upper - optimum, rel | pieces | fixed ends |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const control_problem& P : example_problems(dir)) {
        moment_options options;
        options.tolerance = tolerance;
        options.max_seconds = 60.0;
        const auto start = std::chrono::steady_clock::now();
        const moment_result lower = solve_moments(P, options);
        const double lower_seconds = seconds_since(start);
        const upper_bound_result upper = certified_upper_bound(
            P, feedback_of(P, [&lower](double t, const std::vector<double>& x) { return value_at(lower, t, x); }));
        char optimum[32] = "—", above[32] = "—", upper_text[64] = "none", width[32] = "—";
        if (P.known_optimal_cost) std::snprintf(optimum, sizeof optimum, "%.12g", *P.known_optimal_cost);
        if (upper.proved) {
            std::snprintf(upper_text, sizeof upper_text, "%.12g", upper.value);
            std::snprintf(width, sizeof width, "%.2g", (upper.value - lower.proved_bound) / std::fabs(upper.value));
            if (P.known_optimal_cost)
                std::snprintf(above, sizeof above, "%.2g",
                              (upper.value - *P.known_optimal_cost) / std::fabs(*P.known_optimal_cost));
        }
        std::printf("| %s | %s | %.12g | %.3g | %s | %.3g | %.3g | %s | %s | %zu | %s |\n", P.name.c_str(), optimum,
                    lower.proved_bound, lower_seconds, upper_text, upper.search_seconds, upper.proof_seconds, width,
                    above, upper.found.control.pieces(),
                    upper.proved ? shooting_text(upper).c_str() : upper.why_not.c_str());
        std::fflush(stdout);
    }
    return 0;
}
