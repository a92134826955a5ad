#include "constraint_picture.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <sstream>

#include "occlp/expression/point_function.h"

namespace occlp {

namespace {

// The grid of a sample: 101 points across W's map as its own data have,
// 201 along t, where a trajectory can bend more than W does; 1001 along a
// state at the end, a line alone.
constexpr int map_parts = 100, time_parts = 200, value_parts = 100, end_parts = 1000;

std::set<std::string> names_read(const expression& e)
{
    std::set<std::string> names;
    for (const Node& node : e.arbre)
        if (node.type == 'V') names.insert(node.nom);
    return names;
}

// The objects and arrows over W's curve, past those of the panels before.
constexpr int first_curve_object = 200;

std::string number(double x)
{
    std::ostringstream text;
    text.precision(17);
    text << x;
    return text.str();
}

// A text inside gnuplot's single quotes, where a quote is written twice.
std::string quoted(const std::string& text)
{
    std::string out;
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

const inequality_constraint& constraint_of(const control_problem& P, const constraint_layer& layer)
{
    return layer.terminal ? P.terminal_constraints[layer.constraint] : P.path_constraints[layer.constraint];
}

// The point a constraint is evaluated at: t, the states, the controls.
std::vector<std::string> point_names(const control_problem& P)
{
    std::vector<std::string> names{time_variable};
    for (const state_variable& x : P.states) names.push_back(x.name);
    for (const control_variable& u : P.controls()) names.push_back(u.name);
    return names;
}

void add_layers(std::vector<constraint_layer>& layers, const control_problem& P, bool terminal, bool with_value,
                const picture_path& path)
{
    const std::vector<inequality_constraint>& list = terminal ? P.terminal_constraints : P.path_constraints;
    const std::vector<control_variable> controls = P.controls();
    for (std::size_t c = 0; c < list.size(); ++c) {
        const std::set<std::string> read = names_read(list[c].at_least_zero);
        std::vector<std::size_t> states, controls_read;
        for (std::size_t k = 0; k < P.states.size(); ++k)
            if (read.count(P.states[k].name)) states.push_back(k);
        for (std::size_t j = 0; j < controls.size(); ++j)
            if (read.count(controls[j].name)) controls_read.push_back(j);
        const std::string title = list[c].name + ": " + list[c].written;
        const auto layer = [&](picture_panel panel, std::size_t index, const std::string& when) {
            layers.push_back({panel, index, terminal, c, title + when, {}, {}});
        };
        if (!controls_read.empty()) {
            if (!path.empty() && !terminal)
                for (const std::size_t j : controls_read) layer(picture_panel::control, j, ", along the found path");
            continue;
        }
        if (states.empty()) continue;
        if (states.size() == 1 && !path.empty())
            layer(picture_panel::state, states[0], terminal ? " (at the end)" : "");
        const std::string at_t0 = read.count(time_variable) ? " (at t = 0)" : "";
        if (with_value && P.states.size() >= 2 && states.back() <= 1)
            layer(picture_panel::map, 0, terminal ? " (at the end)" : at_t0);
        if (with_value && P.states.size() == 1 && !terminal) layer(picture_panel::curve, 0, at_t0);
    }
}

// A sample's two axes, and the parts each is cut into.
struct sample_grid {
    interval a, b;
    int a_parts = 0, b_parts = 0;
};

sample_grid grid_of(const control_problem& P, const constraint_layer& layer, const picture_path& path)
{
    const std::vector<control_variable> controls = P.controls();
    // A state's constraint holds over all of [0, T]; a control's, read
    // along the path, only where the path is enclosed.
    switch (layer.panel) {
    case picture_panel::map: return {P.states[0].bounds.around, P.states[1].bounds.around, map_parts, map_parts};
    case picture_panel::curve: return {interval(0.0), P.states[0].bounds.around, 0, end_parts};
    case picture_panel::state:
        // A terminal constraint reads the state at the end alone.
        if (layer.terminal) return {interval(path.final_time()), P.states[layer.index].bounds.around, 0, end_parts};
        return {interval(0.0, path.final_time()), P.states[layer.index].bounds.around, time_parts, value_parts};
    case picture_panel::control:
        return {interval(0.0, path.end()), controls[layer.index].bounds.around, time_parts, value_parts};
    }
    return {};
}

plane_samples sampled(const control_problem& P, const constraint_layer& layer, const picture_path& path)
{
    const std::size_t n = P.states.size();
    const point_function g(constraint_of(P, layer).at_least_zero, point_names(P));
    const sample_grid grid = grid_of(P, layer, path);
    plane_samples samples{
        grid.a.inf(), grid.a.sup(), grid.b.inf(), grid.b.sup(), grid.a_parts + 1, grid.b_parts + 1, {}};
    std::vector<double> point(1 + n + P.controls().size(), 0.0);
    for (std::size_t k = 0; k < n; ++k) point[1 + k] = P.states[k].initial.mid();
    // The map's time: W's, t = 0, for a path constraint; the end for a
    // terminal one, the latest where no trajectory says when.
    if (layer.panel == picture_panel::map)
        point[0] = !layer.terminal ? 0.0 : path.empty() ? P.horizon : path.final_time();
    for (int i = 0; i <= grid.a_parts; ++i) {
        const double a =
            grid.a_parts == 0 ? grid.a.inf() : grid.a.inf() + (grid.a.sup() - grid.a.inf()) * i / grid.a_parts;
        if (layer.panel == picture_panel::map) {
            point[1] = a;
        } else if (layer.panel == picture_panel::curve) {
            point[0] = a;
        } else {
            point[0] = a;
            const std::vector<double> x = path.states_at(a), u = path.control.at(a);
            std::copy(x.begin(), x.begin() + std::min(x.size(), n), point.begin() + 1);
            std::copy(u.begin(), u.begin() + std::min(u.size(), point.size() - 1 - n), point.begin() + 1 + n);
        }
        for (int j = 0; j <= grid.b_parts; ++j) {
            const double b = grid.b.inf() + (grid.b.sup() - grid.b.inf()) * j / grid.b_parts;
            switch (layer.panel) {
            case picture_panel::map: point[2] = b; break;
            case picture_panel::curve: point[1] = b; break;
            case picture_panel::state: point[1 + layer.index] = b; break;
            case picture_panel::control: point[1 + n + layer.index] = b; break;
            }
            samples.values.push_back(g(point));
        }
    }
    return samples;
}

void write_layer(std::ostream& out, const constraint_layer& layer)
{
    const char separator = layer.panel == picture_panel::map || layer.panel == picture_panel::curve ? ' ' : ',';
    const plane_samples& g = layer.samples;
    out << "# " << layer.title << ": g over the grid, g >= 0 where it holds\n";
    for (int i = 0; i < g.columns; ++i) {
        const double a = g.a0 + (g.a1 - g.a0) * i / (g.columns - 1);
        for (int j = 0; j < g.rows; ++j)
            out << a << separator << g.b0 + (g.b1 - g.b0) * j / (g.rows - 1) << separator << g.value(i, j) << '\n';
        out << '\n';
    }
    out << "\n# " << layer.title << ": its boundary g = 0\n";
    for (const polyline& line : layer.boundary) {
        for (const auto& [a, b] : line) out << a << separator << b << '\n';
        out << '\n';
    }
    if (layer.boundary.empty()) out << "NaN" << separator << "NaN\n";
    out << "\n";
}

// Where samples of one column, along b at a0, are 0 or above: segments from
// one crossing of 0 (between two samples, on the line through them) to the
// next, or to the end of the column.
std::vector<polyline> where_it_holds(const plane_samples& g)
{
    std::vector<polyline> segments;
    const auto b = [&g](double j) { return g.b0 + (g.b1 - g.b0) * j / (g.rows - 1); };
    const auto crossing = [&g, &b](int j) { return b(j + g.value(0, j) / (g.value(0, j) - g.value(0, j + 1))); };
    double from = NAN;
    for (int j = 0; j < g.rows; ++j) {
        const bool holds = g.value(0, j) >= 0.0;
        if (holds && std::isnan(from)) from = j == 0 || std::isnan(g.value(0, j - 1)) ? b(j) : crossing(j - 1);
        const bool ends = j + 1 == g.rows || !(g.value(0, j + 1) >= 0.0);
        if (holds && ends) {
            const double to = j + 1 == g.rows || std::isnan(g.value(0, j + 1)) ? b(j) : crossing(j);
            segments.push_back({{g.a0, from}, {g.a0, to}});
            from = NAN;
        }
    }
    return segments;
}

// Over W's curve, whose axis is the state and whose height W's: the
// stretches the constraint forbids shaded from the bottom to the top, its
// crossings of 0 lines across, and the key's entry for them.
void curve_items(panel_boundaries& items, const constraint_layer& layer)
{
    const double lower = layer.samples.b0, upper = layer.samples.b1;
    std::vector<std::pair<double, double>> forbidden;
    double from = lower;
    for (const polyline& allowed : layer.boundary) {
        if (allowed.front().second > from) forbidden.emplace_back(from, allowed.front().second);
        from = allowed.back().second;
    }
    if (from < upper) forbidden.emplace_back(from, upper);
    for (const auto& [a, b] : forbidden) {
        items.settings.push_back("set object " + std::to_string(first_curve_object + items.settings.size()) +
                                 " rect from " + number(a) + ", graph 0 to " + number(b) +
                                 ", graph 1 fillcolor rgb '#808080' fillstyle transparent solid 0.35 noborder behind");
        for (const double end : {a, b})
            if (end > lower && end < upper)
                items.settings.push_back("set arrow " + std::to_string(first_curve_object + items.settings.size()) +
                                         " from " + number(end) + ", graph 0 to " + number(end) +
                                         ", graph 1 nohead lw 2 lc rgb '#e76f51' back");
    }
    items.over.push_back("keyentry with lines lw 2 lc rgb '#e76f51' title '" + quoted(layer.title) + "'");
    ++items.titled;
}

} // namespace

std::vector<double> picture_path::states_at(double t) const
{
    const auto middle = [this](std::size_t k) { return (steps[k].t0 + steps[k].t1) / 2.0; };
    const auto midpoints = [this](std::size_t k) {
        std::vector<double> x;
        for (const interval& e : steps[k].states) x.push_back(e.mid());
        return x;
    };
    if (empty()) return {};
    if (t <= middle(0)) return midpoints(0);
    std::size_t k = 1;
    while (k < steps.size() && middle(k) < t) ++k;
    if (k == steps.size()) return midpoints(k - 1);
    const double s = (t - middle(k - 1)) / (middle(k) - middle(k - 1));
    std::vector<double> x = midpoints(k - 1);
    const std::vector<double> next = midpoints(k);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += s * (next[i] - x[i]);
    return x;
}

picture_path path_of(const upper_bound_result& upper) { return {upper.found.control, upper.proof.over_steps}; }

bool constraint_layer::forbids_some() const
{
    return std::any_of(samples.values.begin(), samples.values.end(), [](double g) { return g < 0.0; });
}

std::vector<constraint_layer> constraint_layers(const control_problem& P, bool with_value, const picture_path& path)
{
    std::vector<constraint_layer> layers;
    add_layers(layers, P, false, with_value, path);
    add_layers(layers, P, true, with_value, path);
    for (constraint_layer& layer : layers) {
        layer.samples = sampled(P, layer, path);
        // At the end of a state's panel, the line over what the end may be;
        // over W's curve, the stretches of the state that the constraint
        // allows at t = 0.
        layer.boundary = layer.samples.columns == 1 ? where_it_holds(layer.samples) : zero_contour(layer.samples);
    }
    return layers;
}

void write_constraint_samples(std::ostream& out, const std::vector<constraint_layer>& layers)
{
    for (const constraint_layer& layer : layers) write_layer(out, layer);
}

void write_plane_path(std::ostream& out, const picture_path& path)
{
    out << "# the found path in the plane of the first two states, enclosed step by step\n";
    for (const trajectory_box& step : path.steps)
        out << step.states[0].inf() << ' ' << step.states[0].sup() << ' ' << step.states[1].inf() << ' '
            << step.states[1].sup() << '\n';
    out << "\n\n";
}

panel_boundaries boundaries_on(const std::vector<constraint_layer>& layers, picture_panel panel, std::size_t index,
                               const std::string& file)
{
    panel_boundaries items;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const constraint_layer& layer = layers[i];
        if (layer.panel != panel || layer.index != index) continue;
        const std::string samples = "'" + file + "' index " + std::to_string(2 * i);
        const std::string boundary = "'" + file + "' index " + std::to_string(2 * i + 1);
        // A path constraint forbids the shaded side everywhere; a terminal
        // one only at the end, which a shade over the map would misstate.
        if (!layer.terminal && layer.forbids_some())
            items.under.push_back(samples + " using 1:2:(128):(128):(128):($3 < 0 ? 90 : 0) with rgbalpha notitle");
        if (layer.panel == picture_panel::curve) {
            curve_items(items, layer);
            continue;
        }
        if (layer.boundary.empty()) continue;
        if (layer.samples.columns == 1) {
            items.over.push_back(boundary + " using 1:2 with lines lw 5 lc rgb '#e76f51' title '" +
                                 quoted(layer.title) + "'");
            ++items.titled;
            continue;
        }
        // A light line under the dark one, so that it reads on W's dark and
        // bright colours alike.
        const std::string dash = layer.terminal ? " dashtype 2" : "";
        items.over.push_back(boundary + " using 1:2 with lines lw 4 lc rgb '#ffffff'" + dash + " notitle");
        items.over.push_back(boundary + " using 1:2 with lines lw 2 lc rgb '#e76f51'" + dash + " title '" +
                             quoted(layer.title) + "'");
        ++items.titled;
    }
    return items;
}

} // namespace occlp
