/*
 * Writes a sweep's table line by line and reads it back as whole lines keyed by point number. The
 * key columns link the two directions: the reader compares their text with shortest_decimal of the
 * grid's values, so both must format keys the same way. The other columns are kept as text and not
 * parsed again.
 */
#include "occlp/sweep/sweep_csv.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/interval.h"

namespace occlp {

namespace {

constexpr int bound_digits = 17;
const char* const none = "none";

// (upper - lower) / |upper|, rounded up; upper - lower where upper is 0.
double bracket_width(double lower, double upper)
{
    const interval width = interval(upper) - interval(lower);
    // Returns before the division, which has no finite result at 0. For lower -5 and upper -4 the
    // width is 1 / 4 = 0.25.
    if (upper == 0.0) return width.sup();
    return (width / interval(std::fabs(upper))).sup();
}

std::string one_field(const std::string& text)
{
    std::string field;
    for (const char c : text) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, which a signed char would make
        // negative and drop.
        if (c == ',')
            field += ';';
        else if (c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            field += c;
    }
    return field;
}

std::vector<std::string> fields_of(const std::string& line)
{
    // Starting with one field, an empty line gives one empty field and a trailing comma a last
    // empty one.
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace

std::string sweep_csv_header(const sweep_grid& grid)
{
    std::string header;
    for (const sweep_axis& axis : grid.axes()) header += axis.key + ",";
    return header + "lower,upper,width,status,seconds\n";
}

std::string sweep_csv_row(const sweep_grid& grid, std::size_t point, const point_bracket& bracket, double seconds)
{
    std::string row;
    for (const double value : grid.values(point)) row += shortest_decimal(value) + ",";
    row += (bracket.lower ? decimal_below(*bracket.lower, bound_digits) : none) + std::string(",");
    row += (bracket.upper ? decimal_above(*bracket.upper, bound_digits) : none) + std::string(",");
    if (bracket.lower && bracket.upper)
        row += decimal_above(bracket_width(*bracket.lower, *bracket.upper), bound_digits);
    else
        row += none;
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    return row + "," + one_field(bracket.status) + "," + time + "\n";
}

std::map<std::size_t, std::string> read_sweep_rows(std::istream& in, const sweep_grid& grid)
{
    const std::vector<sweep_axis>& axes = grid.axes();
    std::string line;
    const std::string header = sweep_csv_header(grid);
    if (!std::getline(in, line) || line + "\n" != header)
        throw std::invalid_argument("its header is not this sweep's \"" + header.substr(0, header.size() - 1) + "\"");

    // Each axis's values by their text.
    std::vector<std::unordered_map<std::string, std::size_t>> position(axes.size());
    for (std::size_t k = 0; k < axes.size(); ++k)
        for (int i = 0; i < axes[k].count; ++i) position[k].emplace(shortest_decimal(axes[k].value(i)), i);

    std::map<std::size_t, std::string> rows;
    const std::size_t columns = axes.size() + 5;
    while (std::getline(in, line)) {
        // getline sets eof here only when input ran out before a newline; after a complete last
        // line the next call fails instead.
        if (in.eof()) break; // no newline: cut short by a stop
        const std::vector<std::string> fields = fields_of(line);
        std::size_t point = 0;
        bool found = fields.size() == columns;
        for (std::size_t k = 0; k < axes.size() && found; ++k) {
            const auto at = position[k].find(fields[k]);
            found = at != position[k].end();
            // Inverse of sweep_grid::positions, first key slowest: with counts 3 and 4, positions
            // 2 and 1 give 2 * 4 + 1 = 9.
            if (found) point = point * static_cast<std::size_t>(axes[k].count) + at->second;
        }
        if (!found) throw std::invalid_argument("its row \"" + line + "\" is no point of this sweep");
        // A point that occurs twice keeps its last row.
        rows[point] = line + "\n";
    }
    return rows;
}

} // namespace occlp
