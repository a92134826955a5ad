// The moment method on every control problem of examples/: the order it
// stopped at, the SDP's value, the proved bound and its gap to the known
// optimal cost, the SDP's and the proof's seconds; beside them the adaptive
// method's proved bound, gap and seconds where it takes the problem (at most
// 60 s). Prints a markdown table on standard output.
//
//   build/bench/moment_table [EXAMPLES_DIR] [TOLERANCE]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "example_problems.h"

using namespace occlp;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string gap_text(const control_problem& P, double bound)
{
    if (!P.known_optimal_cost || !std::isfinite(bound)) return "—";
    char text[64];
    const double gap = *P.known_optimal_cost - bound;
    std::snprintf(text, sizeof text, "%.2g / %.2g", gap, gap / std::max(1e-300, std::fabs(*P.known_optimal_cost)));
    return text;
}

void adaptive_columns(const control_problem& P)
{
    if (!P.beyond_basic_form().empty()) {
        std::printf(" — | — | — |\n");
        return;
    }
    adaptive_options options;
    options.tolerance = 1e-6;
    options.max_seconds = 60.0;
    const auto start = std::chrono::steady_clock::now();
    try {
        const adaptive_result r = solve_adaptive(P, options, nullptr);
        std::printf(" %.10g | %s | %.3g |\n", r.proved_bound, gap_text(P, r.proved_bound).c_str(),
                    seconds_since(start));
    } catch (const std::exception& error) {
        std::printf(" refused | — | — |\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "examples";
    const double tolerance = argc > 2 ? std::atof(argv[2]) : 1e-9;
    std::printf("| example | optimal cost | order | SDP value | proved bound | gap abs / rel | SDP s | proof s | "
                "adaptive bound | gap abs / rel | s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const control_problem& P : example_problems(dir)) {
        moment_options options;
        options.tolerance = tolerance;
        options.max_seconds = 60.0;
        const moment_result r = solve_moments(P, options);
        double sdp_seconds = 0.0, proof_seconds = 0.0, sdp_value = NAN;
        for (const moment_round& round : r.history) {
            sdp_seconds += round.sdp_seconds;
            proof_seconds += round.proof_seconds;
            if (round.order == r.best_order) sdp_value = round.sdp_value;
        }
        char optimum[32] = "—";
        if (P.known_optimal_cost) std::snprintf(optimum, sizeof optimum, "%.12g", *P.known_optimal_cost);
        std::printf("| %s | %s | %d | %.12g | %.12g | %s | %.3g | %.3g |", P.name.c_str(), optimum, r.best_order,
                    sdp_value, r.proved_bound, gap_text(P, r.proved_bound).c_str(), sdp_seconds, proof_seconds);
        std::fflush(stdout);
        adaptive_columns(P);
        std::fflush(stdout);
    }
    return 0;
}
