// The control problems of a folder of problem files (examples/), in file
// name order; integration files are skipped.
#ifndef OCCLP_BENCH_EXAMPLE_PROBLEMS_H
#define OCCLP_BENCH_EXAMPLE_PROBLEMS_H

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "problem_file.h"

namespace occlp {

inline std::vector<control_problem> example_problems(const std::string& dir)
{
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".toml") files.insert(entry.path());
    std::vector<control_problem> problems;
    for (const auto& file : files) {
        try {
            problems.push_back(read_problem_file(file.string()).problem);
        } catch (const std::exception&) {
            // an integration file
        }
    }
    return problems;
}

} // namespace occlp

#endif
