/*
 * Turns the argument list into an action with its options, and holds the help and version texts.
 * The parser prints nothing and does not exit: the first bad argument ends it with an error
 * result, and help or version ends it at once. A grid is also weighed against the machine's memory
 * through the estimate defined here, before anything is allocated for it.
 */
#include "options.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Together these make 23780 bytes per column, the factor of the memory estimate. The message
// refusing a grid repeats the 164 in its text.
constexpr double nonzeros_per_column = 164.0;
constexpr double bytes_per_nonzero = 145.0;

// Three significant digits: the estimate for a grid of 250 reads "1.39 GiB".
std::string gigabytes(std::uint64_t bytes)
{
    std::ostringstream text;
    text.precision(3);
    text << static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0) << " GiB";
    return text.str();
}

// Starts from a fresh result, so options read before the bad one are dropped.
parsed_command_line refused(std::string message)
{
    parsed_command_line result;
    result.what = parsed_command_line::action::error;
    result.error = "occlp: " + std::move(message) + " (occlp --help lists the options)";
    return result;
}

// A whole number in decimal, nothing else.
bool read_count(const std::string& text, long& value)
{
    // strtol itself would take leading blanks and a sign, so anything but digits is turned away
    // first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// A finite decimal number, nothing else.
bool read_number(const std::string& text, double& value)
{
    // strtod skips leading white space, and for empty text it stops at the terminator, which the
    // test of the end below would let through as 0.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // "inf" and "nan" do parse, so finiteness is tested apart; "1e999" is caught by errno.
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

} // namespace

std::uint64_t estimated_memory_bytes(int n)
{
    // Computed in double because n * n overflows an int from n = 46341 on. At the parser's limit
    // of 1000000 the result is about 2.4e16 bytes, which fits 64 bits.
    const double columns = static_cast<double>(n) * n + n;
    return static_cast<std::uint64_t>(columns * nonzeros_per_column * bytes_per_nonzero);
}

std::uint64_t physical_memory_bytes()
{
    // sysconf gives -1 for what it cannot tell; the result is then 0, which the parser takes as
    // unknown and skips the memory check.
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

parsed_command_line parse_command_line(int argc, const char* const* argv, std::uint64_t memory_bytes)
{
    parsed_command_line result;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        // Moves k past the value so that the loop does not read it as an option. The next argument
        // is taken whatever it looks like: "--grid --no-export" is refused for its value.
        auto value = [&](std::string& text) {
            if (k + 1 >= argc) return false;
            text = argv[++k];
            return true;
        };
        // Arguments after this one are not looked at, while a bad one before it has already been
        // refused.
        if (option == "--help" || option == "-h") {
            result.what = parsed_command_line::action::help;
            return result;
        }
        if (option == "--version") {
            result.what = parsed_command_line::action::version;
            return result;
        }
        if (option == "--no-export") {
            result.options.export_lp = false;
        } else if (option == "--grid") {
            std::string text;
            if (!value(text)) return refused("--grid needs a number of parts");
            long n = 0;
            // The upper limit also keeps the cast to int and the column count n * n + n in range.
            if (!read_count(text, n) || n > 1000000)
                return refused("--grid needs a whole number, not \"" + text + "\"");
            if (n < 2) return refused("--grid must be at least 2, not " + text);
            // With 16 GiB the limit is 14.4 GiB: a grid of 800 (about 14.2) passes and one of 850
            // (about 16) is refused. Dividing by 10 before multiplying by 9 avoids overflow.
            const std::uint64_t needed = estimated_memory_bytes(static_cast<int>(n));
            // A tenth of the memory is left to the system and the rest of the run.
            if (memory_bytes != 0 && needed > memory_bytes / 10 * 9)
                return refused("--grid " + text + " needs about " + gigabytes(needed) + " of memory (" +
                               std::to_string(static_cast<long>(n * n + n)) +
                               " columns, about 164 non-zeros each), more than 90 % of the " + gigabytes(memory_bytes) +
                               " of this machine");
            result.options.grid = static_cast<int>(n);
        } else if (option == "--solver") {
            std::string text;
            if (!value(text)) return refused("--solver needs glpk or clp");
            if (text == "glpk")
                result.options.solver = solver_kind::glpk;
            else if (text == "clp")
                result.options.solver = solver_kind::clp;
            else
                return refused("--solver is glpk or clp, not \"" + text + "\"");
        } else if (option == "--method") {
            std::string text;
            if (!value(text)) return refused("--method needs grid or adaptive");
            if (text == "grid")
                result.options.method = method_kind::grid;
            else if (text == "adaptive")
                result.options.method = method_kind::adaptive;
            else
                return refused("--method is grid or adaptive, not \"" + text + "\"");
        } else if (option == "--tolerance") {
            std::string text;
            if (!value(text)) return refused("--tolerance needs a number");
            double tolerance = 0.0;
            if (!read_number(text, tolerance) || !(tolerance > 0.0))
                return refused("--tolerance needs a positive number, not \"" + text + "\"");
            result.options.tolerance = tolerance;
        } else if (option == "--max-columns") {
            std::string text;
            if (!value(text)) return refused("--max-columns needs a number of columns");
            long k = 0;
            // The upper limit keeps the later cast to int in range; too small a number gets its
            // own message below.
            if (!read_count(text, k) || k > 100000000)
                return refused("--max-columns needs a whole number up to 100000000, not \"" + text + "\"");
            if (k < 100) return refused("--max-columns must be at least 100, not " + text);
            result.options.max_columns = static_cast<int>(k);
        } else {
            return refused("unknown option \"" + option + "\"");
        }
    }
    // Nothing marks an option as seen, so of a repeated one the last value holds.
    return result;
}

std::string usage_text()
{
    // The defaults and limits are spelled out here by hand; a change in run_options or in the
    // parser's checks must be repeated in this text.
    return "Usage: occlp [--method grid|adaptive] [--grid N] [--solver glpk|clp] [--no-export]\n"
           "             [--tolerance E] [--max-columns K]\n"
           "\n"
           "Relaxes the turnpike example (x' = 1 + x (1 - u), cost x + u on [0, 2]) into a linear\n"
           "program over occupation measures. The grid method (the default) takes an N x N grid of\n"
           "(x, u) cells, solves it and writes \"test.lp\", \"output/turnpike.pov\",\n"
           "\"output/bound.txt\" and the data of the pictures. The adaptive method refines cells\n"
           "with corner columns where the bound gains most, and writes its proved lower bound of\n"
           "the optimal cost to \"output/bound.txt\" and the data of its picture.\n"
           "\n"
           "  --method grid|adaptive  the relaxation (default grid)\n"
           "  --grid N                grid method: parts in x and in u (default 250, at least 2)\n"
           "  --solver glpk|clp       grid method: GLPK's primal simplex (default) or CLP's\n"
           "  --no-export             grid method: do not write \"test.lp\"\n"
           "  --tolerance E           adaptive method: stop when the estimated remaining gap is\n"
           "                          below E (default 1e-6)\n"
           "  --max-columns K         adaptive method: at most K columns (default 200000)\n"
           "  --help                  this text\n"
           "  --version               the version\n";
}

std::string version_text() { return std::string("occlp ") + OCCLP_VERSION + "\n"; }
