#include "solve_picture.h"

#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "constraint_picture.h"
#include "problem_file.h"
#include "zero_contour.h"

namespace occlp {
namespace {

plane_samples sampled(const std::function<double(double, double)>& g, double a0, double a1, double b0, double b1,
                      int parts)
{
    plane_samples s{a0, a1, b0, b1, parts + 1, parts + 1, {}};
    for (int i = 0; i <= parts; ++i)
        for (int j = 0; j <= parts; ++j) s.values.push_back(g(a0 + (a1 - a0) * i / parts, b0 + (b1 - b0) * j / parts));
    return s;
}

double length(const polyline& line)
{
    double sum = 0.0;
    for (std::size_t k = 1; k < line.size(); ++k)
        sum += std::hypot(line[k].first - line[k - 1].first, line[k].second - line[k - 1].second);
    return sum;
}

bool closed(const polyline& line) { return line.size() > 2 && line.front() == line.back(); }

TEST(ZeroContour, TracesTheCurveWhereTheSamplesCrossZeroWholeAndOnIt)
{
    const struct {
        const char* what;
        std::function<double(double, double)> g;
        double a0, a1, b0, b1;
        std::size_t lines;
        bool closed;
        double length;                             // of all the lines together
        std::function<double(double, double)> off; // how far a point is from the curve
        double within;
    } cases[] = {
        {"a circle in a wider box", [](double a, double b) { return a * a + b * b - 0.25; }, -1.2, 1.2, -0.8, 0.8, 1,
         true, M_PI, [](double a, double b) { return std::hypot(a, b) - 0.5; }, 1e-3},
        // 0.1 falls on a column of the grid: the crossing there is a node.
        {"a line through nodes", [](double a, double) { return 0.1 - a; }, -0.2, 0.2, -1.5, 1.5, 1, false, 3.0,
         [](double a, double) { return a - 0.1; }, 1e-12},
        {"two circles",
         [](double a, double b) { return std::min(std::hypot(a - 0.5, b), std::hypot(a + 0.5, b)) - 0.3; }, -1.0, 1.0,
         -1.0, 1.0, 2, true, 4 * M_PI * 0.3,
         [](double a, double b) { return std::min(std::hypot(a - 0.5, b), std::hypot(a + 0.5, b)) - 0.3; }, 2e-3},
        // Saddles at the middle: the two branches stay apart.
        {"a hyperbola", [](double a, double b) { return a * b - 0.01; }, -1.0, 1.0, -1.0, 1.0, 2, false, NAN,
         [](double a, double b) { return a * b - 0.01; }, 1e-3},
        // Two lines crossing inside a cell, a saddle of its corners: each
        // way of pairing its edges turns the cross into two bends.
        {"a cross", [](double a, double b) { return (a - 0.005) * (b - 0.005); }, -1.0, 1.0, -1.0, 1.0, 2, false, 4.0,
         [](double a, double b) { return std::min(std::abs(a - 0.005), std::abs(b - 0.005)); }, 1e-12},
        {"nowhere zero", [](double, double) { return 1.0; }, 0.0, 1.0, 0.0, 1.0, 0, false, 0.0,
         [](double, double) { return 0.0; }, 0.0},
        // Where g is not defined (b > 0) nothing is drawn.
        {"half undefined", [](double a, double b) { return b > 0.0 ? NAN : a - 0.33; }, 0.0, 1.0, -1.0, 1.0, 1, false,
         1.0, [](double a, double b) { return b > 0.0 ? 1.0 : a - 0.33; }, 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<polyline> lines = zero_contour(sampled(c.g, c.a0, c.a1, c.b0, c.b1, 100));
        ASSERT_EQ(lines.size(), c.lines);
        double total = 0.0;
        for (const polyline& line : lines) {
            EXPECT_EQ(closed(line), c.closed);
            total += length(line);
            for (const auto& [a, b] : line) EXPECT_LE(std::abs(c.off(a, b)), c.within) << a << ", " << b;
        }
        if (!std::isnan(c.length)) {
            EXPECT_NEAR(total, c.length, 0.01 * c.length + 0.02);
        }
    }
}

control_problem example(const std::string& name)
{
    return read_problem_file(std::string(OCCLP_EXAMPLES) + "/" + name + ".toml").problem;
}

// A path of two steps over [0, 1], the states constant at `states`, the
// controls at `controls`.
picture_path constant_path(const std::vector<double>& states, const std::vector<double>& controls)
{
    picture_path path;
    path.control.times = {0.0, 1.0};
    path.control.at_start = path.control.at_end = {controls};
    std::vector<interval> x;
    for (const double v : states) x.emplace_back(v - 0.01, v + 0.01);
    path.steps = {{0.0, 0.5, x}, {0.5, 1.0, x}};
    return path;
}

std::string panels(const std::vector<constraint_layer>& layers)
{
    std::string text;
    for (const constraint_layer& layer : layers) {
        const char* const kinds[] = {"control", "state", "map", "curve"};
        const char* kind = kinds[static_cast<int>(layer.panel)];
        text += std::string(text.empty() ? "" : " ") + kind + " " + std::to_string(layer.index) +
                (layer.terminal ? " (terminal)" : "");
    }
    return text;
}

control_problem riccati_with_floor()
{
    control_problem P = example("riccati");
    P.path_constraints.push_back({"floor", "x >= 0.6 - t", expression::parsed("x - (0.6 - t)")});
    return P;
}

TEST(ConstraintLayers, ShowEachConstraintWhereItsVariablesArePanels)
{
    control_problem obstacle_ending_low = example("obstacle");
    obstacle_ending_low.terminal_constraints.push_back({"low", "x + y <= 1", expression::parsed("1 - (x + y)")});
    control_problem ending_low = example("bryson_denham_wall");
    ending_low.terminal_constraints.push_back({"low", "x <= 1/20", expression::parsed("1/20 - x")});
    control_problem of_time_alone = example("bryson_denham_wall");
    of_time_alone.path_constraints.push_back({"late", "t <= 2", expression::parsed("2 - t")});
    const struct {
        const char* what;
        control_problem P;
        bool map, path;
        std::string panels;
    } cases[] = {
        {"a circle of the two states", example("obstacle"), true, true, "map 0"},
        {"on the map without a path", example("obstacle"), true, false, "map 0"},
        {"a terminal one at the end", obstacle_ending_low, true, true, "map 0 map 0 (terminal)"},
        {"a wall of one state", example("bryson_denham_wall"), true, true, "state 0 map 0"},
        {"without a map", example("bryson_denham_wall"), false, true, "state 0"},
        {"a terminal one of one state", ending_low, true, true, "state 0 map 0 state 0 (terminal) map 0 (terminal)"},
        {"of the time alone, nowhere", of_time_alone, true, true, "state 0 map 0"},
        {"a disk of two controls", example("zermelo_disk"), true, true, "control 0 control 1"},
        {"controls without a path, nowhere", example("zermelo_disk"), true, false, ""},
        {"mixed", example("rayleigh_mixed"), true, true, "control 0"},
        {"one state, over W's curve", riccati_with_floor(), true, true, "state 0 curve 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> states(c.P.states.size(), 0.0), controls(c.P.controls().size(), 0.0);
        const picture_path path = c.path ? constant_path(states, controls) : picture_path();
        EXPECT_EQ(panels(constraint_layers(c.P, c.map, path)), c.panels);
    }
}

// The points of a layer's boundary block.
std::vector<std::pair<double, double>> boundary_points(const constraint_layer& layer)
{
    std::ostringstream out;
    write_constraint_samples(out, {layer});
    std::istringstream in(out.str());
    std::vector<std::pair<double, double>> points;
    bool in_boundary = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("its boundary") != std::string::npos) in_boundary = true;
        if (!in_boundary || line.empty() || line[0] == '#') continue;
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream numbers(line);
        double a = 0.0, b = 0.0;
        numbers >> a >> b;
        points.emplace_back(a, b);
    }
    return points;
}

TEST(ConstraintLayers, SampleTheConstraintOverItsPanelsAxesAndAlongThePath)
{
    // rayleigh_mixed: u + x1/6 <= 0, so u <= 1/2 where x1 = -3 all along.
    const struct {
        const char* what;
        control_problem P;
        std::vector<double> states, controls;
        std::function<double(double, double)> off; // of the boundary, at (a, b)
        double from, to;                           // the range of a (t or the first state)
    } cases[] = {
        {"obstacle's circle on the map",
         example("obstacle"),
         {0, 0},
         {0, 0},
         [](double x, double y) { return std::hypot(x, y) - 0.5; },
         -0.5,
         0.5},
        {"the wall over t",
         example("bryson_denham_wall"),
         {0, 0},
         {0},
         [](double, double x) { return x - 0.1; },
         0.0,
         1.0},
        {"the mixed bound on u along x1 = -3",
         example("rayleigh_mixed"),
         {-3, 0},
         {0},
         [](double, double u) { return u - 0.5; },
         0.0,
         1.0},
        // Given b = 0.6 along the path, a is within [-0.8, 0.8].
        {"the heading given b",
         example("zermelo_disk"),
         {0, 0},
         {0, 0.6},
         [](double, double a) { return std::abs(a) - 0.8; },
         0.0,
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<constraint_layer> layers = constraint_layers(c.P, true, constant_path(c.states, c.controls));
        ASSERT_FALSE(layers.empty());
        EXPECT_TRUE(layers[0].forbids_some());
        const std::vector<std::pair<double, double>> points = boundary_points(layers[0]);
        ASSERT_GE(points.size(), 2u);
        double least = HUGE_VAL, most = -HUGE_VAL;
        for (const auto& [a, b] : points) {
            EXPECT_LE(std::abs(c.off(a, b)), 2e-3) << a << ", " << b;
            least = std::min(least, a);
            most = std::max(most, a);
        }
        EXPECT_NEAR(least, c.from, 1e-3);
        EXPECT_NEAR(most, c.to, 1e-3);
    }
}

TEST(ConstraintLayers, ATerminalConstraintOfOneStateHoldsOnALineAtTheEnd)
{
    // x in [-0.2, 0.2] at the end; x <= 1/20, and x >= -1/10 after a gap
    // where the constraint is not defined (sqrt of a negative).
    control_problem P = example("bryson_denham_wall");
    P.terminal_constraints.push_back({"low", "x <= 1/20", expression::parsed("1/20 - x")});
    P.terminal_constraints.push_back(
        {"odd", "sqrt(x + 1/10) >= sqrt(x + 1/10) - 1", expression::parsed("sqrt(x + 1/10) - (sqrt(x + 1/10) - 1)")});
    const std::vector<constraint_layer> layers = constraint_layers(P, false, constant_path({0, 0}, {0}));
    ASSERT_EQ(panels(layers), "state 0 state 0 (terminal) state 0 (terminal)");
    // The crossing of a line is exact; where the samples stop being
    // defined, the end is the last defined one, within a step of the grid.
    const struct {
        std::size_t layer;
        double from, to, within;
    } cases[] = {{1, -0.2, 0.05, 1e-9}, {2, -0.1, 0.2, 5e-4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(layers[c.layer].title);
        ASSERT_EQ(layers[c.layer].boundary.size(), 1u);
        const polyline& line = layers[c.layer].boundary[0];
        ASSERT_EQ(line.size(), 2u);
        EXPECT_EQ(line[0].first, 1.0); // the final time
        EXPECT_EQ(line[1].first, 1.0);
        EXPECT_NEAR(line[0].second, c.from, c.within);
        EXPECT_NEAR(line[1].second, c.to, c.within);
    }
}

solve_picture map_picture(const control_problem& P)
{
    solve_picture picture;
    picture.title = "test";
    picture.control_csv = "output/p_control.csv";
    picture.value_file = "output/moments_value.txt";
    picture.png_file = "output/p.png";
    picture.end_time = 1.0;
    picture.samples_file = "output/p_picture.txt";
    const std::vector<double> states(P.states.size(), 0.0), controls(P.controls().size(), 0.0);
    picture.boundaries = constraint_layers(P, true, constant_path(states, controls));
    return picture;
}

TEST(SolvePlotScript, DrawsTheBoundariesOnTheirPanelsAndShadesWhatPathConstraintsForbid)
{
    const std::string obstacle = solve_plot_script(example("obstacle"), map_picture(example("obstacle")));
    EXPECT_NE(obstacle.find("'output/p_picture.txt' index 0 using 1:2:(128):(128):(128):($3 < 0 ? 90 : 0) with "
                            "rgbalpha notitle"),
              std::string::npos)
        << obstacle;
    EXPECT_NE(obstacle.find("'output/p_picture.txt' index 1 using 1:2 with lines lw 2 lc rgb '#e76f51' title "
                            "'obstacle: x^2 + y^2 >= 1/4'"),
              std::string::npos)
        << obstacle;
    // The circle round, the map's states of ranges alike to one scale; not
    // so for Bryson and Denham's x in [-0.2, 0.2] and v in [-1.5, 1.5].
    EXPECT_NE(obstacle.find("set size ratio -1"), std::string::npos) << obstacle;
    const control_problem wall = example("bryson_denham_wall");
    EXPECT_EQ(solve_plot_script(wall, map_picture(wall)).find("set size ratio"), std::string::npos);
    // obstacle's target (1, 0) on the map, as on the states' panels.
    EXPECT_NE(obstacle.find("'+' using (1):(0) every ::0::0 with points pt 7"), std::string::npos) << obstacle;
    // On the map, after W's image.
    EXPECT_LT(obstacle.find("using 1:2:3 with image"), obstacle.find("index 1 using 1:2 with lines"));

    // A terminal constraint is drawn dashed and not shaded; one that never
    // crosses 0 on its panel draws no line.
    control_problem P = example("obstacle");
    P.terminal_constraints.push_back({"end", "x <= 1/2", expression::parsed("1/2 - x")});
    P.path_constraints.push_back({"far", "x <= 5", expression::parsed("5 - x")});
    const std::string more = solve_plot_script(P, map_picture(P));
    // The layers: obstacle on the map, far on x's panel and on the map,
    // end on x's panel and on the map; two blocks each.
    EXPECT_NE(more.find("index 9 using 1:2 with lines lw 2 lc rgb '#e76f51' dashtype 2 title 'end: x <= 1/2 (at the "
                        "end)'"),
              std::string::npos)
        << more;
    EXPECT_NE(more.find("index 7 using 1:2 with lines lw 5 lc rgb '#e76f51' title 'end: x <= 1/2 (at the end)'"),
              std::string::npos)
        << more;
    EXPECT_EQ(more.find("index 8 using 1:2:(128)"), std::string::npos) << more;
    EXPECT_EQ(more.find("index 6 using 1:2:(128)"), std::string::npos) << more;
    EXPECT_EQ(more.find("index 2 using 1:2:(128)"), std::string::npos) << more;
    EXPECT_EQ(more.find("'far:"), std::string::npos) << more;
}

TEST(SolvePlotScript, ShadesWhatAConstraintForbidsAtTheStartOverTheCurveOfW)
{
    // x >= 0.6 at t = 0, x in [-1.5, 1.5]: [-1.5, 0.6] shaded, a line at 0.6.
    const control_problem P = riccati_with_floor();
    const std::vector<constraint_layer> layers = constraint_layers(P, true, picture_path());
    ASSERT_EQ(panels(layers), "curve 0");
    const panel_boundaries items = boundaries_on(layers, picture_panel::curve, 0, "output/p_picture.txt");
    ASSERT_EQ(items.settings.size(), 2u);
    const auto at = [](const std::string& text, const std::string& after) {
        return std::stod(text.substr(text.find(after) + after.size()));
    };
    EXPECT_EQ(items.settings[0].find("set object 200 rect from -1.5, graph 0 to "), 0u) << items.settings[0];
    EXPECT_NEAR(at(items.settings[0], "graph 0 to "), 0.6, 1e-9);
    EXPECT_EQ(items.settings[1].find("set arrow 201 from "), 0u) << items.settings[1];
    EXPECT_NEAR(at(items.settings[1], "from "), 0.6, 1e-9);
    EXPECT_EQ(items.titled, 1u);

    solve_picture picture = map_picture(P);
    picture.boundaries = layers;
    const std::string script = solve_plot_script(P, picture);
    EXPECT_LT(script.find(items.settings[0]), script.find("every :::0::0 using 2:3")) << script;
    EXPECT_NE(script.find("keyentry with lines lw 2 lc rgb '#e76f51' title 'floor: x >= 0.6 - t (at t = 0)'"),
              std::string::npos)
        << script;
}

TEST(SolvePlotScript, DrawsTheSlabsOfTimeBehindTheStatesOnlyWhereThereAreSome)
{
    const control_problem P = example("bryson_denham");
    solve_picture picture = map_picture(P);
    picture.slab_times = {0.0, 0.25, 1.0};
    picture.slab_running_terms = {-0.5, -0.1};
    const std::string script = solve_plot_script(P, picture);
    // Once per state panel, and taken away after it.
    // Coloured by what they cost, minus their running terms.
    for (const char* text :
         {"set object 100 rect from 0, graph 0 to 0.25, graph 1 fc palette cb 0.5 ",
          "set object 101 rect from 0.25, graph 0 to 1, graph 1 fc palette cb 0.1 ", "unset object 101"}) {
        std::size_t count = 0;
        for (std::size_t at = script.find(text); at != std::string::npos; at = script.find(text, at + 1)) ++count;
        EXPECT_EQ(count, P.states.size()) << text << "\n" << script;
    }
    // From the most a slab costs down to a millionth of it, on a log scale.
    EXPECT_NE(script.find("set cbrange [5e-07:0.5]"), std::string::npos) << script;
    EXPECT_NE(script.find("over the 2 slabs of the lower bound"), std::string::npos) << script;
    // The map's colours are its own again.
    EXPECT_NE(script.find("set autoscale cb"), std::string::npos) << script;

    // The colours span down from the scale (the gap of the bounds) where
    // it is above the costs; a cost below their range is the palest.
    picture.slab_scale = 2.0;
    picture.slab_running_terms = {-0.5, -1e-12};
    const std::string scaled = solve_plot_script(P, picture);
    EXPECT_NE(scaled.find("set cbrange [2e-06:2]"), std::string::npos) << scaled;
    EXPECT_NE(scaled.find("fc palette cb 2e-06 "), std::string::npos) << scaled;

    picture.slab_times = {0.0, 1.0};
    picture.slab_running_terms = {-0.5};
    EXPECT_EQ(solve_plot_script(P, picture).find("set object"), std::string::npos);
}

// Cells of the second state (v): their face across v's panel, taken away
// after it, and across W's map of (x, v), where v is the vertical axis.
TEST(SolvePlotScript, DrawsTheCellsFacesOnTheirStatesPanelAndOverTheMap)
{
    const control_problem P = example("bryson_denham");
    solve_picture picture = map_picture(P);
    picture.cell_state = 1;
    picture.cell_faces = {0.25};
    const std::string script = solve_plot_script(P, picture);
    const std::string face = "set arrow 10 from graph 0, first 0.25 to graph 1, first 0.25 nohead";
    std::size_t count = 0;
    for (std::size_t at = script.find(face); at != std::string::npos; at = script.find(face, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << script;
    EXPECT_NE(script.find("state v, enclosed step by step, the faces of its cells dashed"), std::string::npos) << script;
    EXPECT_EQ(script.find("state x, enclosed step by step, the faces of its cells"), std::string::npos) << script;
    EXPECT_LT(script.find("unset arrow 10"), script.find("set xlabel 'x'\nset ylabel 'v'")) << script;

    picture.cell_state = 0;
    EXPECT_NE(solve_plot_script(P, picture).find("set arrow 10 from first 0.25, graph 0 to first 0.25, graph 1"),
              std::string::npos);
}

} // namespace
} // namespace occlp
