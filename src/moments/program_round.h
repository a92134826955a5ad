// program_round: one round of a method that splits the value function
// (slabs of time, cells of the state): its moment program eliminated, put
// in semidefinite form and solved by CSDP within the time left, the
// progress line on a terminal while it runs.
#ifndef OCCLP_PROGRAM_ROUND_H
#define OCCLP_PROGRAM_ROUND_H

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "occlp/moments/csdp_solver.h"
#include "occlp/moments/moment_elimination.h"
#include "occlp/moments/moment_method.h"
#include "occlp/moments/moment_relaxation.h"
#include "occlp/moments/scaled_problem.h"
#include "occlp/moments/semidefinite_program.h"

namespace occlp {

// The problem scaled for the order, the order raised where the data need
// more; nullopt past order 30.
std::optional<scaled_problem> scaled_at_least(const control_problem& P, int& order);

struct solved_program {
    eliminated_unknowns E;
    semidefinite_program sdp;
    sdp_solution solution;
    bool usable = false; // the solution is there to prove from
};

// A method's time: options.max_seconds from its start, which
// options.more_time may lengthen once, where the time alone would end the
// rounds.
class round_clock {
public:
    explicit round_clock(const moment_options& options);
    double seconds_left() const;
    double seconds_spent() const;
    // Why the rounds end before the next one: a stop asked for (Ctrl-C in
    // Python) or no time left, more asked for first; empty where the next
    // may begin.
    std::string why_no_next_round(const moment_result& so_far);
    // Asks options.more_time, once, with the best round so far: true
    // where the rounds have more time now.
    bool lengthened(const moment_result& so_far);
    // Whether more time was given.
    bool lengthened_once() const { return given_; }

private:
    std::chrono::steady_clock::time_point start_;
    double limit_;
    const std::function<double(const moment_result&)>* more_time_;
    bool asked_ = false, given_ = false;
};

// Fills the round's size, solver status, SDP seconds and, where CSDP
// solved it, value; the round's order and slabs name its progress line.
solved_program solve_program(const moment_program& program, const moment_options& options, double seconds_left,
                             std::ostream* progress, moment_round& round);

} // namespace occlp

#endif
