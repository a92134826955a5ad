/*
 * Follows a running CSDP solve through the text it writes and shows it on one terminal line. The
 * reader takes what was added to the output file since its last call, and the parser turns whole
 * lines into iterates. These carry no `seconds` yet, so a caller sets that before showing one: at
 * 0 a positive delay hides it.
 */
#include "occlp/moments/solver_progress.h"

#include <cstdio>
#include <ostream>
#include <sstream>

namespace occlp {

std::optional<sdp_iterate> csdp_iteration_line(const std::string& line)
{
    sdp_iterate at;
    double step_primal = 0.0, step_dual = 0.0;
    // CSDP: "Iter: %2d Ap: %.2e Pobj: %.7e Ad: %.2e Dobj: %.7e"; its Pobj is
    // of X, its Dobj of z.
    if (std::sscanf(line.c_str(), "Iter: %d Ap: %lf Pobj: %lf Ad: %lf Dobj: %lf", &at.iteration, &step_primal, &at.dual,
                    &step_dual, &at.primal) != 5)
        return std::nullopt;
    return at;
}

std::optional<sdp_iterate> csdp_output_reader::latest()
{
    // The solver may not have made its file yet; a failed opening returns none and is tried again
    // at the next call.
    if (!in_.is_open()) {
        in_.open(file_);
        if (!in_) return std::nullopt;
    }
    in_.clear(); // past the end of what was written last time
    std::optional<sdp_iterate> found;
    char buffer[4096];
    for (;;) {
        in_.read(buffer, sizeof buffer);
        const std::streamsize n = in_.gcount();
        if (n <= 0) break;
        partial_.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t begin = 0;
    // A later line replaces an earlier one, and text after the last newline waits in partial_ for
    // its end.
    for (std::size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1)
        if (const auto at = csdp_iteration_line(partial_.substr(begin, end - begin))) found = at;
    partial_.erase(0, begin);
    return found;
}

std::string progress_text(int order, const sdp_iterate& at, double seconds_left, int slabs)
{
    std::ostringstream text;
    text << "occlp: order " << order;
    if (slabs > 0) text << ", " << slabs << (slabs == 1 ? " slab" : " slabs");
    text << ", SDP iteration " << at.iteration << ":";
    // Seven significant digits here; once `fixed` is set, the precision counts decimals, so 5.26 s
    // shows as 5.3 s.
    text.precision(7);
    text << " primal " << at.primal << ", dual " << at.dual;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << ", " << at.seconds << " s";
    // seconds_left dates from the solve's start, hence the subtraction: 60 less 5.3 shows 54.7.
    if (std::isfinite(seconds_left)) text << ", " << std::max(0.0, seconds_left - at.seconds) << " s left";
    return text.str();
}

progress_line::progress_line(std::ostream& out, bool terminal, int order, double seconds_left, double delay,
                             int slabs)
    : out_(out), terminal_(terminal), order_(order), slabs_(slabs), seconds_left_(seconds_left), delay_(delay)
{
}

progress_line::~progress_line()
{
    if (shown_ == 0) return;
    out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
}

void progress_line::show(const sdp_iterate& at)
{
    if (!terminal_ || at.seconds < delay_) return;
    const std::string text = progress_text(order_, at, seconds_left_, slabs_);
    // Blanks over what a longer line left.
    const std::size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
    out_ << '\r' << text << std::string(pad, ' ') << std::flush;
    // Never shrinks, so that the destructor blanks the longest line written.
    shown_ = std::max(shown_, text.size());
}

} // namespace occlp
