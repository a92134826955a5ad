// The proved upper bound on every constrained problem of the tests' table
// (tests/support/constrained_problems.h), the heavy ones included: the
// bound, how far it lies above the closed form and the target, the
// seconds of the search and of the proof, the pieces and how the search
// stopped. Prints a markdown table on standard output.
//
//   build/bench/constrained_table [NAME]   (one problem by its name)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "occlp/bracket/upper_bound.h"
#include "constrained_problems.h"

using namespace occlp;

int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("| problem | optimal cost | proved upper bound | above, abs | target, abs | search s | proof s | "
                "total s | pieces | search |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const constrained_case& c : constrained_cases()) {
        const control_problem& P = c.P;
        if (!only.empty() && P.name != only) continue;
        const double optimum = *P.known_optimal_cost;
        const auto start = std::chrono::steady_clock::now();
        const upper_bound_result upper = certified_upper_bound(P);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char bound[32] = "none", above[32] = "—";
        if (upper.proved) {
            std::snprintf(bound, sizeof bound, "%.12g", upper.value);
            std::snprintf(above, sizeof above, "%.2g", upper.value - optimum);
        }
        std::printf("| %s | %.12g | %s | %s | %.2g | %.3g | %.3g | %.3g | %zu | %s |\n", P.name.c_str(), optimum, bound,
                    above, c.within * (1.0 + std::fabs(optimum)), upper.search_seconds, upper.proof_seconds, seconds,
                    upper.found.control.pieces(),
                    upper.proved ? upper.found.stopped_because.c_str() : upper.why_not.c_str());
        std::fflush(stdout);
    }
    return 0;
}
