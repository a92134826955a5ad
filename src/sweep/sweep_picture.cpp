/*
 * Builds the text of a gnuplot script that draws a sweep's CSV table as a PNG; nothing is run or
 * saved here. A shared preamble sets the terminal, the output, the separator and the variable
 * `title`, and the same stream then goes to the one-key or the two-key part, which rely on that
 * preamble. The column numbers in both parts follow the table's layout, the keys first and the
 * bounds after them, so a change to the table's columns must be made here too.
 */
#include "occlp/sweep/sweep_picture.h"

#include <sstream>

#include "occlp/interval/decimal_bounds.h"

namespace occlp {

namespace {

// Half the step between neighbouring values: a cell's half-width.
double half_step(const sweep_axis& axis)
{
    // Five values from 0 to 2 give 2 / (2 * 4) = 0.25. A single value has no neighbour and would
    // divide by zero, so its cell is made one unit wide.
    return axis.count > 1 ? (axis.stop - axis.start) / (2.0 * (axis.count - 1)) : 0.5;
}

void one_key(std::ostringstream& script, const std::string& csv, const std::string& key)
{
    // The second `title` is the gnuplot variable set in the preamble. `skip 1` passes over the
    // table's header line, and the empty file name below reuses the file just named.
    script << "set multiplot layout 2,1 title title\n"
           << "set xlabel '" << key << "'\nset ylabel 'optimal cost'\n"
           << "plot '" << csv << "' skip 1 using 1:2:3 with filledcurves fc rgb '#b0c8f0' title 'proved bracket', \\\n"
           << "     '' skip 1 using 1:2 with linespoints pt 7 ps 0.6 lc rgb '#1f4e9c' title 'lower bound', \\\n"
           << "     '' skip 1 using 1:3 with linespoints pt 7 ps 0.6 lc rgb '#c0392b' title 'upper bound'\n"
           << "set logscale y\nset format y '%.0e'\nset ylabel 'width of the bracket'\n"
           << "plot '" << csv << "' skip 1 using 1:4 with linespoints pt 7 ps 0.6 lc rgb '#444444' notitle\n"
           << "unset multiplot\n";
}

void two_keys(std::ostringstream& script, const std::string& csv, const sweep_grid& grid)
{
    const sweep_axis &x = grid.axes()[0], &y = grid.axes()[1];
    // The parentheses make gnuplot take the half-widths as constants instead of column numbers.
    // The text ends in a colon so that each plot can append its colour column: 3 for the lower
    // bound, 5 for the relative width.
    const std::string cells =
        "using 1:2:(" + shortest_decimal(half_step(x)) + "):(" + shortest_decimal(half_step(y)) + "):";
    // The ranges reach half a cell beyond the outer values, so that the cells at the edge are
    // drawn whole.
    script << "set multiplot layout 1,2 title title\n"
           << "set xlabel '" << x.key << "'\nset ylabel '" << y.key << "'\nset palette rgb 33,13,10\n"
           << "set xrange [" << x.start - half_step(x) << ":" << x.stop + half_step(x) << "]\n"
           << "set yrange [" << y.start - half_step(y) << ":" << y.stop + half_step(y) << "]\n"
           << "set title 'proved lower bound'\n"
           << "plot '" << csv << "' skip 1 " << cells << "3 with boxxyerror fs solid 1.0 noborder lc palette notitle\n"
           << "set title 'relative width of the bracket'\nset logscale cb\nset format cb '%.0e'\n"
           << "plot '" << csv << "' skip 1 " << cells << "5 with boxxyerror fs solid 1.0 noborder lc palette notitle\n"
           << "unset multiplot\n";
}

} // namespace

std::optional<std::string> sweep_plot_script(const std::string& name, const sweep_grid& grid,
                                             const std::string& csv_file, const std::string& png_file)
{
    const std::size_t keys = grid.axes().size();
    if (keys > 2) return std::nullopt;
    std::ostringstream script;
    script.precision(17);
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which leaves an empty directory;
    // "out/a.png" gives "out/".
    script << "# The sweep " << name << ": gnuplot " << png_file.substr(0, png_file.rfind('/') + 1) << name
           << "_sweep.gp draws it again.\n"
           << "set terminal pngcairo noenhanced size " << (keys == 1 ? "900,800" : "1400,600") << "\n"
           << "set output '" << png_file << "'\n"
           << "set datafile separator ','\nset datafile missing 'none'\nset key top left\n"
           << "title = '" << name << ": the proved bounds of the optimal cost'\n";
    if (keys == 1)
        one_key(script, csv_file, grid.axes()[0].key);
    else
        two_keys(script, csv_file, grid);
    return script.str();
}

} // namespace occlp
