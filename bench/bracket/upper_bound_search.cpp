// The upper bound alone on problem files, without a relaxation's guide:
// upper_bound_search FILE... [--seconds S]. A line per file: the proved
// bound, its distance above the known optimum, how the control was found
// and the seconds of the search and of the proof.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "occlp/bracket/upper_bound.h"
#include "problem_file.h"

using namespace occlp;

int main(int argc, char** argv)
{
    double seconds = 300;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    for (const std::string& file : files) {
        const control_problem P = read_problem_file(file).problem;
        const auto until =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        const upper_bound_result r = certified_upper_bound(P, nullptr, until);
        if (!r.proved) {
            std::printf("%s: none (%s)\n", P.name.c_str(), r.why_not.c_str());
            continue;
        }
        std::printf("%s: %.12g, above the optimum by %.3g; %s; %d pieces; search %.3g s, proof %.3g s\n",
                    P.name.c_str(), r.value, P.known_optimal_cost ? r.value - *P.known_optimal_cost : 0.0,
                    r.found.stopped_because.c_str(), static_cast<int>(r.found.control.pieces()), r.search_seconds,
                    r.proof_seconds);
    }
}
