// What the commands share: the folder of their output, their clock, and the
// method that a problem gets when nothing names one.
#ifndef OCCLP_COMMAND_SUPPORT_H
#define OCCLP_COMMAND_SUPPORT_H

#include <chrono>

#include "occlp/bracket/upper_bound.h"
#include "occlp/problem/control_problem.h"
#include "run_options.h"

namespace occlp {

double seconds_since(std::chrono::steady_clock::time_point start);

// Makes "output/"; false, said on standard error, when it cannot be made.
bool make_output_folder();

// The end of a run of at most --max-seconds from `start`.
deadline run_deadline(std::chrono::steady_clock::time_point start, const run_options& options);

// The method that proves the tightest bound of a problem, where a file or the
// command line names none: the adaptive relaxation (the grid method's is its
// program's, a gap that shrinks like 1/N).
method_kind tightest_method(const control_problem& P);

} // namespace occlp

#endif
