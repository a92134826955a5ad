// constraint_picture: the boundaries g = 0 of a problem's path and terminal
// constraints g >= 0 over the panels of its solve picture. Each constraint
// is sampled in double arithmetic (a picture, not a proof) on a grid of its
// panel's two axes; one data file holds the samples and the lines where
// they cross 0 (zero_contour.h), which gnuplot draws, shading where g < 0
// for a path constraint, the side it forbids. Where a constraint shows:
//  - reading one state (and t): that state's panel, over t; a terminal
//    constraint there as the line at the final time over where the end may
//    be;
//  - reading states among the first two (and t), where the picture has W's
//    map of them: the map, a path constraint at t = 0 (the map's time), a
//    terminal one at the final time, unshaded (it forbids only the end);
//    a path constraint of one state likewise over W's curve over it;
//  - reading controls: each of their panels, over t, with the states and
//    the other controls taken along the found trajectory: the values that
//    control could not take there, given the rest.
// A constraint of states beyond the map's two, of two states without a
// map, or of t alone shows nowhere.
#ifndef OCCLP_CONSTRAINT_PICTURE_H
#define OCCLP_CONSTRAINT_PICTURE_H

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "occlp/bracket/control_proof.h"
#include "occlp/bracket/time_control.h"
#include "occlp/bracket/upper_bound.h"
#include "occlp/problem/control_problem.h"
#include "zero_contour.h"

namespace occlp {

// The found trajectory as the picture samples it: its control, and the
// enclosures of the states over each step of its proof, whose midpoints,
// taken at the step's middle and joined linearly, stand for the states.
struct picture_path {
    time_control control;
    std::vector<trajectory_box> steps;
    bool empty() const { return steps.empty(); }
    // Where the enclosures end: the final time, or before where the proof
    // stopped.
    double end() const { return steps.empty() ? 0.0 : steps.back().t1; }
    double final_time() const { return control.pieces() > 0 ? control.final_time() : end(); }
    // The states at t: between two steps' middles, on the line through
    // their midpoints; the first's or last's before or after all.
    std::vector<double> states_at(double t) const;
};

// The steps of the proof of the found control; none where the proof
// enclosed no step.
picture_path path_of(const upper_bound_result& upper);

enum class picture_panel { control, state, map, curve };

// One constraint on one panel: g over the panel's axes (t and the state
// or control over its bounds, or the first two states) and where it is 0.
struct constraint_layer {
    picture_panel panel = picture_panel::map;
    std::size_t index = 0; // the control's (in controls()) or the state's; 0 on the map
    bool terminal = false;
    std::size_t constraint = 0; // in path_constraints or terminal_constraints
    std::string title;          // "wall: x <= 1/10"
    plane_samples samples;
    std::vector<polyline> boundary;
    bool forbids_some() const; // whether some sample is below 0
};

// Every constraint the picture draws, sampled, in the order of their blocks;
// `with_value` where it has W's map of the first two states or its curve
// over the one, `path` the trajectory of the panels over t (empty: no such
// panels).
std::vector<constraint_layer> constraint_layers(const control_problem& P, bool with_value, const picture_path& path);

// Every layer, two blocks each (gnuplot's indices 2 i and 2 i + 1): its
// samples, "a b g" lines with a blank line after each row of the grid, and
// its boundary, "a b" lines with a blank line after each polyline (a line
// of NaN where there is none, which keeps the block's index). A layer over
// t is written with commas, as the control's CSV that its panel reads too,
// one on the map with spaces, as W's data.
void write_constraint_samples(std::ostream& out, const std::vector<constraint_layer>& layers);

// The path in the plane of the first two states, for W's map: one block,
// "x_lower x_upper y_lower y_upper" a step.
void write_plane_path(std::ostream& out, const picture_path& path);

// A panel's plot items: the shading, and the boundary lines to draw over
// it; a trajectory over t goes over both, where it runs along a boundary.
// Over W's curve, whose heights are W's, settings before the plot instead:
// objects and arrows across the graph.
struct panel_boundaries {
    std::vector<std::string> settings, under, over;
    std::size_t titled = 0; // of the items, those the key names
};
panel_boundaries boundaries_on(const std::vector<constraint_layer>& layers, picture_panel panel, std::size_t index,
                               const std::string& file);

} // namespace occlp

#endif
