// One control problem solved by the adaptive relaxation or the moment
// method, then the upper bound of a control read from its solution: what
// `occlp solve` runs for these methods, and what the Python module calls.
// The progress and the reports go to the stream given; the files under
// output/ (the report, the pictures' data, the control, the picture) only
// where asked.
#ifndef OCCLP_SOLVE_RUN_H
#define OCCLP_SOLVE_RUN_H

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "occlp/bracket/upper_bound.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/moments/moment_method.h"
#include "occlp/problem/control_problem.h"
#include "run_options.h"

namespace occlp {

// What a run leaves in output/.
struct solve_files {
    bool data = true;     // bound.txt, the pictures' data, NAME_control.csv
    bool pictures = true; // NAME.png (with its script NAME.gp), drawn by gnuplot
};

struct solve_outcome {
    method_kind method = method_kind::moments;
    // As the command's: 0 done, 1 a failure of the computation (`failure`
    // says which), 3 no admissible trajectory.
    int exit_status = 0;
    std::string failure;
    // Proved bounds of the optimal cost; none where a side proved nothing.
    std::optional<double> lower, upper;
    std::string stopped_because;
    bool interrupted = false; // a stop was asked for (stop_request.h)
    double seconds = 0.0;
    int order = 0;  // the moment method's order of the lower bound
    int rounds = 0; // the adaptive method's rounds
    std::vector<std::string> files; // written, as their paths
    // What each side found: the method's own result, the control.
    std::shared_ptr<const moment_result> moments;
    std::shared_ptr<const adaptive_result> adaptive;
    upper_bound_result upper_side;

    // "bracketed", "lower bound only", "upper bound only", "no bound",
    // "infeasible" or "failed".
    std::string status() const;
};

// Solves with options.method (adaptive or moments); the upper bound's
// searches start first from `initial` where it is given. Throws
// std::invalid_argument for data that the method does not take, before
// any file is written.
solve_outcome solve_with_relaxation(const control_problem& P, const run_options& options, std::ostream& progress,
                                    const solve_files& files,
                                    const std::optional<found_control>& initial = std::nullopt);

// The outcome as one JSON object on one line: problem, method, lower,
// upper and width (null where a side is not proved), status,
// stopped_because, seconds, order (the moment method) or rounds (the
// adaptive method), files, exit_status, and failure where there is one.
std::string outcome_json(const control_problem& P, const solve_outcome& outcome);

// "output/NAME_control.csv", "output/NAME.png".
std::string control_file(const control_problem& P);
std::string picture_file(const control_problem& P);

} // namespace occlp

#endif
