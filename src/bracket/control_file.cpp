/*
 * Turns the text of a control file into a starting control in one pass over its lines. The header
 * must match the one built from the problem, which fixes the meaning of each column by position
 * alone. Every later line is split, parsed and checked before its values are stored, and the first
 * bad one throws. After the last line, the times are rescaled and passed with the values to
 * through_nodes.
 */
#include "occlp/bracket/control_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace occlp {

namespace {

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields no field after a final comma, so "1,2," would give two fields; this adds the
    // empty third, which read_number then rejects.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

std::string expected_header(const control_problem& P)
{
    std::string header = "t0,t1";
    for (const control_variable& u : P.controls()) header += "," + u.name;
    for (const state_variable& x : P.states) header += "," + x.name + "_lower," + x.name + "_upper";
    return header;
}

// True only when the whole text is one finite number: "1.5x" stops strtod before the end. errno is
// cleared first because strtod sets it on a range error but never resets it.
bool read_number(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

} // namespace

found_control read_control_file(const control_problem& P, const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::invalid_argument("cannot read the control file");
    std::string line;
    if (!std::getline(in, line)) throw std::invalid_argument("the control file is empty");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string header = expected_header(P);
    if (line != header) throw std::invalid_argument("line 1: the header is not \"" + header + "\"");
    const auto U = P.controls();
    const std::size_t m = U.size(), n = P.states.size();
    std::vector<double> starts, ends;
    std::vector<std::vector<double>> values;
    std::vector<double> first_states;
    // Blank lines are skipped but still counted, so messages give the true line number.
    for (int number = 2; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::vector<std::string> fields = fields_of(line);
        if (fields.size() != 2 + m + 2 * n)
            throw std::invalid_argument(where + std::to_string(fields.size()) + " fields, not " +
                                        std::to_string(2 + m + 2 * n));
        std::vector<double> v(fields.size());
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (!read_number(fields[f], v[f]))
                throw std::invalid_argument(where + "\"" + fields[f] + "\" is not a finite number");
        const double previous = ends.empty() ? 0.0 : ends.back();
        // Exact comparison: the shared time must parse to the same double on both lines, and the
        // first span must start at 0.
        if (v[0] != previous)
            throw std::invalid_argument(where + "the span starts at " + fields[0] + ", not where the one before ended");
        if (!(v[1] > v[0])) throw std::invalid_argument(where + "the span does not end after it starts");
        starts.push_back(v[0]);
        ends.push_back(v[1]);
        std::vector<double> u(v.begin() + 2, v.begin() + 2 + static_cast<std::ptrdiff_t>(m));
        for (std::size_t j = 0; j < m; ++j) u[j] = std::clamp(u[j], U[j].bounds.inf(), U[j].bounds.sup());
        values.push_back(u);
        if (first_states.empty())
            for (std::size_t i = 0; i < n; ++i) first_states.push_back(0.5 * (v[2 + m + 2 * i] + v[3 + m + 2 * i]));
    }
    if (values.empty()) throw std::invalid_argument("the control file has no span");
    const double T = P.earliest_end ? std::clamp(ends.back(), *P.earliest_end, P.horizon) : P.horizon;
    // The divisor is positive, since spans start at 0 and each ends after it starts. With T = 1
    // and a file ending at 2, a start at 1.5 moves to 0.75.
    const double scale = T / ends.back();
    std::vector<double> times;
    for (const double t : starts) times.push_back(t * scale);
    times.push_back(T);
    // Repeats the last value so that times and values both hold one node more than there are
    // spans.
    values.push_back(values.back());
    found_control found;
    found.control = through_nodes(times, values);
    for (std::size_t i = 0; i < n; ++i) {
        const decimal_interval& X0 = P.states[i].initial;
        found.start.push_back(X0.is_point() ? X0.inf() : std::clamp(first_states[i], X0.inf(), X0.sup()));
    }
    found.pieces = static_cast<int>(found.control.pieces());
    found.stopped_because = "read from " + path;
    return found;
}

} // namespace occlp
