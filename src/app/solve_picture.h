// The picture of a solve, output/NAME.png: the proved control and the
// enclosure of its trajectory against t, a panel per control and per state,
// each under the problem's own name with its bounds (and a state's terminal
// box) drawn; for the moment method the proved lower bound W(0, .) of the
// value function over the first state, or a map over the first two.
#ifndef OCCLP_SOLVE_PICTURE_H
#define OCCLP_SOLVE_PICTURE_H

#include <optional>
#include <string>

#include "occlp/problem/control_problem.h"

namespace occlp {

struct solve_picture {
    std::string title;
    std::string control_csv;   // write_control_data's CSV; empty: no control found
    bool control_proved = false;
    std::string value_file;    // write_value_function_data's; empty: no W
    std::string png_file;
};

// The gnuplot script that draws it.
std::string solve_plot_script(const control_problem& P, const solve_picture& picture);

} // namespace occlp

#endif
