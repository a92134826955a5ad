/*
 * Writes the enclosures as a table, composes a gnuplot script for that table and runs gnuplot as a
 * child process. The table and the script share a column layout, t and then a lower and an upper
 * column per state, so the states must reach both in the same order.
 */
#include "integration_output.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>

#include "occlp/interval/decimal_bounds.h"

extern char** environ;

namespace occlp {

void write_enclosure_csv(std::ostream& out, const std::vector<std::string>& states,
                         const std::vector<timed_box>& boxes)
{
    out << 't';
    for (const std::string& state : states) out << ',' << state << "_lower," << state << "_upper";
    out << '\n';
    for (const timed_box& b : boxes) {
        // The longest such number takes 24 characters, as in -1.2345678901234567e-308, so 32 leave
        // room for the terminator.
        char time[32];
        std::snprintf(time, sizeof time, "%.17g", b.t);
        out << time;
        for (const std::string& state : states) {
            const interval x = b.box.at_or_zero(state);
            out << ',' << decimal_below(x.inf(), 17) << ',' << decimal_above(x.sup(), 17);
        }
        out << '\n';
    }
}

std::string enclosure_plot_script(const std::string& title, const std::vector<std::string>& states,
                                  const std::string& csv_file, const std::string& png_file)
{
    const bool phase_plane = states.size() == 2;
    std::ostringstream script;
    // One state gives 900 x 300 pixels, two give 1400 x 300 for the side-by-side plots, and more
    // give 900 x 550.
    script << "# Draws " << png_file << " from " << csv_file << ".\n"
           << "set terminal pngcairo noenhanced size " << (phase_plane ? 1400 : 900) << "," << 300 + 250 * (states.size() > 2)
           << " font \",10\"\n"
           << "set output '" << png_file << "'\n"
           << "set datafile separator ','\n"
           << "set key top left\n";
    if (phase_plane) script << "set multiplot layout 1,2 title '" << title << "'\n";
    else script << "set title '" << title << "'\n";
    script << "set xlabel 't'\nset ylabel 'enclosure'\nplot ";
    // State k has its lower end in column 2k + 2 and its upper end in 2k + 3: columns 2 and 3 for
    // the first, 4 and 5 for the second. The CSV's header line is skipped.
    for (std::size_t k = 0; k < states.size(); ++k)
        script << (k ? ", \\\n     " : "") << "'" << csv_file << "' skip 1 using 1:" << 2 * k + 2 << ":"
               << 2 * k + 3 << " with filledcurves fillstyle transparent solid 0.35 title '" << states[k] << "'";
    script << '\n';
    if (phase_plane) {
        // Each rectangle is given by its midpoint and then its x and y ranges, from columns 2 to
        // 5.
        script << "set xlabel '" << states[0] << "'\nset ylabel '" << states[1] << "'\nunset title\n"
               << "plot '" << csv_file << "' skip 1 using (($2+$3)/2):(($4+$5)/2):2:3:4:5 with boxxyerror fillstyle transparent solid 0.3 "
               << "title 'enclosures'\n"
               << "unset multiplot\n";
    }
    return script.str();
}

bool run_gnuplot(const std::string& script_file)
{
    // The argument array takes pointers to mutable characters, hence these copies, which must
    // outlive the spawn call.
    std::string program = "gnuplot", script = script_file;
    char* const arguments[] = {program.data(), script.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "gnuplot", nullptr, nullptr, arguments, environ) != 0) {
        std::cerr << "occlp: gnuplot was not found; \"gnuplot " << script_file << "\" draws the picture\n";
        return false;
    }
    int status = 0;
    // A child ended by a signal counts as a failure, as does a non-zero exit status.
    if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "occlp: gnuplot failed on " << script_file << '\n';
        return false;
    }
    return true;
}

} // namespace occlp
