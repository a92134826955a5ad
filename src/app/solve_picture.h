// The picture of a solve, output/NAME.png: the proved control and the
// enclosure of its trajectory against t, a panel per control and per state,
// each under the problem's own name with its bounds (and a state's terminal
// box) drawn; for the moment method the proved lower bound W(0, .) of the
// value function over the first state, or a map over the first two. The
// constraints' boundaries over those panels (constraint_picture.h); where
// the lower bound came from pieces of time, the slabs as bands behind the
// states, each coloured by its proved running term, what it costs the bound;
// where it came from cells of a state, their faces; over W's map of two
// states, the path of the found control.
#ifndef OCCLP_SOLVE_PICTURE_H
#define OCCLP_SOLVE_PICTURE_H

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "constraint_picture.h"
#include "occlp/problem/control_problem.h"

namespace occlp {

struct solve_picture {
    std::string title;
    std::string control_csv;   // write_control_data's CSV; empty: no control found
    bool control_proved = false;
    std::string value_file;    // write_value_function_data's; empty: no W
    // The least cost bound, where W says less than the data alone, and
    // the proved lower bound, W's value at the start: the map's colours
    // span from the one to twice the other above it.
    double value_floor = -HUGE_VAL, value_bound = -HUGE_VAL;
    std::string png_file;
    double end_time = NAN;     // the found control's final time; NaN: the CSV's last
    double enclosed_until = NAN; // where its proof stopped before end_time; NaN: it did not
    // The picture's own data (constraint_picture.h): the constraints'
    // boundaries, their blocks first, and the path in the plane of the first
    // two states over W's map at block plane_path (-1: none).
    std::string samples_file;
    std::vector<constraint_layer> boundaries;
    int plane_path = -1;
    // The lower bound's slabs of time, where it has two or more: the cuts
    // t_0 = 0 < ... < t_K, and each slab's proved running term; the cost
    // that the strongest colour stands for, where no term is below it.
    std::vector<double> slab_times, slab_running_terms;
    double slab_scale = 0.0;
    // Where the lower bound's W is in cells of one state: that state's
    // index and the faces between its cells, in its own units; drawn dashed
    // across its panel and W's map.
    int cell_state = -1;
    std::vector<double> cell_faces;
};

// The gnuplot script that draws it.
std::string solve_plot_script(const control_problem& P, const solve_picture& picture);

} // namespace occlp

#endif
