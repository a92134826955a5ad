// What `occlp integrate` leaves: the enclosures as CSV, and a gnuplot
// picture of them.
#ifndef OCCLP_INTEGRATION_OUTPUT_H
#define OCCLP_INTEGRATION_OUTPUT_H

#include <iosfwd>
#include <string>
#include <vector>

#include "integration_file.h"

namespace occlp {

// A header line "t,x_lower,x_upper,..." (the states in the order given), then
// one line per box: t to 17 significant digits, each state's lower end
// rounded down and upper end rounded up to 17 significant digits, so that
// the decimals read back still enclose the box.
void write_enclosure_csv(std::ostream& out, const std::vector<std::string>& states,
                         const std::vector<timed_box>& boxes);

// A gnuplot script that draws the CSV into a PNG: each state's enclosure
// against t as a band, and for two states the phase plane with each box as
// a rectangle.
std::string enclosure_plot_script(const std::string& title, const std::vector<std::string>& states,
                                  const std::string& csv_file, const std::string& png_file);

// Runs gnuplot on the script, with no shell in between. False, with the
// reason on standard error, when gnuplot is missing or fails.
bool run_gnuplot(const std::string& script_file);

} // namespace occlp

#endif
