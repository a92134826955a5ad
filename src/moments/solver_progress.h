// solver_progress: what an SDP solve has reached while it runs, read from
// CSDP's output as it writes it, and the line on a terminal that shows it.
#ifndef OCCLP_SOLVER_PROGRESS_H
#define OCCLP_SOLVER_PROGRESS_H

#include <cmath>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace occlp {

// One interior-point iteration, its objectives in the moment program's
// terms (its constant added): `primal` the value of the moments (CSDP's
// dual objective, of z), `dual` the value of the Gram matrices (CSDP's
// primal objective, of X), which the proof's bound follows.
struct sdp_iterate {
    int iteration = 0;
    double primal = NAN, dual = NAN;
    double seconds = 0.0; // since the solver started
};

using iterate_observer = std::function<void(const sdp_iterate&)>;

// An iteration line of CSDP ("Iter: 12 Ap: ... Pobj: P Ad: ... Dobj: D"),
// its objectives as CSDP has them; none for any other line.
std::optional<sdp_iterate> csdp_iteration_line(const std::string& line);

// CSDP's output file, read up to what it has written so far: the latest
// complete iteration line since the last call, if any.
class csdp_output_reader {
public:
    explicit csdp_output_reader(std::string file) : file_(std::move(file)) {}
    std::optional<sdp_iterate> latest();

private:
    std::string file_;
    std::ifstream in_;
    std::string partial_; // a line not yet ended
};

// The text of the line: "occlp: order 3, SDP iteration 27: primal 1.446354,
// dual 1.446352, 5.3 s, 54.7 s left" (no time left where there is no
// limit); "order 3, 8 slabs, SDP iteration ..." for a program in slabs of
// time (`slabs` > 0).
std::string progress_text(int order, const sdp_iterate& at, double seconds_left = HUGE_VAL, int slabs = 0);

// A line that each iteration rewrites in place ('\r') once the solve has run
// `delay` seconds, erased when the solve ends so that the order's own line
// takes its place. Where `out` is not a terminal it writes nothing: the
// order's line is all that a log gets.
class progress_line {
public:
    progress_line(std::ostream& out, bool terminal, int order, double seconds_left, double delay = 2.0,
                  int slabs = 0);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    void show(const sdp_iterate& at);

private:
    std::ostream& out_;
    bool terminal_;
    int order_, slabs_;
    double seconds_left_, delay_;
    std::size_t shown_ = 0; // the length of the line on the screen
};

} // namespace occlp

#endif
