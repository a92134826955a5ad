// What the commands share: the folder of their output, their clock, the
// method that a problem gets when nothing names one, and how a relaxation's
// run is set and its solution guides the upper bound's search.
#ifndef OCCLP_COMMAND_SUPPORT_H
#define OCCLP_COMMAND_SUPPORT_H

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>

#include "occlp/bracket/stop_reason.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "occlp/problem/control_problem.h"
#include "run_options.h"

namespace occlp {

double seconds_since(std::chrono::steady_clock::time_point start);

// Makes "output/"; false, said on standard error, when it cannot be made.
bool make_output_folder();

// The end of a run of at most --max-seconds from `start`: the upper side's
// deadline, which takes what the lower side leaves of its share.
deadline run_deadline(std::chrono::steady_clock::time_point start, const run_options& options);
// The lower side's time: its share of --max-seconds.
double lower_side_seconds(const run_options& options);

// The method that proves the tightest bound of a problem, where a file or the
// command line names none: the moment method wherever it takes the problem,
// the adaptive relaxation where it does not (the grid method's bound is its
// program's, a gap that shrinks like 1/N).
method_kind tightest_method(const control_problem& P);

// The settings of each relaxation that the run asks for.
adaptive_options adaptive_settings(const run_options& options);
moment_options moment_settings(const run_options& options);

// The moment method's more_time for a run with a limit (empty without):
// where the lower side's share alone ends the rounds, the upper bound is
// sought there and then (`seek`, from the best round so far; kept in
// `found`, and not sought again where it is there already) and the rounds
// have what it leaves of the run, none where the bracket is already within
// the tolerance. `progress`, where given, says so.
std::function<double(const moment_result&)>
upper_bound_in_between(const run_options& options, std::chrono::steady_clock::time_point start,
                       std::function<upper_bound_result(const moment_result&)> seek,
                       std::optional<upper_bound_result>& found, std::ostream* progress);

// The moment method's path_events: the upper bound sought (`seek`, from
// the best round so far; kept in `found`) where it was not yet, then the
// regime changes of its control's path; none where the bracket is within
// the tolerance already.
std::function<std::vector<double>(const moment_result&)>
events_of_path(const run_options& options, const control_problem& P,
               std::function<upper_bound_result(const moment_result&)> seek,
               std::optional<upper_bound_result>& found);

// What the moment method says of its stop, for the report's stop_reason.
lower_side_stop stop_of(const moment_result& result);

// The upper bound's guide from a relaxation's solution: the adaptive
// measure's mean control for one state (none for more), the feedback of
// the moment method's W (the result must outlive the guide).
control_guide guide_from(const control_problem& P, const adaptive_result& result);
control_guide guide_from(const control_problem& P, const moment_result& result);

} // namespace occlp

#endif
