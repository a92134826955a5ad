// infeasible_problem: what a method throws where it finds that the problem
// has no admissible trajectory (a fixed end out of reach, a final time too
// short), proved or as its solver computes it: the message says which. The
// program exits with status 3 for it, not 1 (a failure) or 2 (bad input).
#ifndef OCCLP_INFEASIBLE_PROBLEM_H
#define OCCLP_INFEASIBLE_PROBLEM_H

#include <stdexcept>

namespace occlp {

class infeasible_problem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace occlp

#endif
