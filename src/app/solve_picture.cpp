#include "solve_picture.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace occlp {

namespace {

std::string number(double x, int digits = 17)
{
    std::ostringstream text;
    text.precision(digits);
    text << x;
    return text.str();
}

// A bound drawn as a dashed line over the plot, where it is finite.
std::string bound_lines(double lo, double hi)
{
    std::string lines;
    for (const double b : {lo, hi})
        if (std::isfinite(b))
            lines += ", \\\n     " + number(b) + " with lines dashtype 2 lc rgb '#888888' " +
                     (lines.empty() ? "title 'bounds'" : "notitle");
    return lines;
}

// The items of one plot command, in the order drawn.
std::string plot_of(const std::vector<std::string>& items)
{
    std::string command = "plot ";
    for (std::size_t i = 0; i < items.size(); ++i) command += (i ? ", \\\n     " : "") + items[i];
    return command;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A slab's colour: what it costs the bound (minus its proved running
// term) on a log scale, from the scale (the gap of the bounds), the
// strongest colour, down to a millionth of it, the palest; so the terms of
// 1e-12 that a solver leaves show as no cost, and a slab ten times weaker
// than another still shows it.
struct slab_colours {
    double palest, strongest;
    double of(double running_term) const { return std::clamp(-running_term, palest, strongest); }
};

slab_colours colours_of(const solve_picture& picture)
{
    const double most = -*std::min_element(picture.slab_running_terms.begin(), picture.slab_running_terms.end());
    double strongest = std::max(std::abs(picture.slab_scale), most);
    if (!(strongest > 0.0)) strongest = 1e-12;
    return {strongest * 1e-6, strongest};
}

// The slabs of time as bands behind a panel over t, each coloured by what
// it costs on the palette set by slab_palette.
constexpr int first_slab_object = 100;

std::string slab_bands(const solve_picture& picture)
{
    const slab_colours colours = colours_of(picture);
    std::string bands;
    for (std::size_t k = 0; k < picture.slab_running_terms.size(); ++k)
        bands += "set object " + std::to_string(first_slab_object + k) + " rect from " +
                 number(picture.slab_times[k]) + ", graph 0 to " + number(picture.slab_times[k + 1]) +
                 ", graph 1 fc palette cb " + number(colours.of(picture.slab_running_terms[k]), 6) +
                 " fillstyle solid 1.0 border lc rgb '#bdbdbd' behind\n";
    return bands;
}

// gnuplot's lines that take away `count` objects or arrows numbered from
// `first`.
std::string unset_numbered(const char* kind, int first, std::size_t count)
{
    std::string unset;
    for (std::size_t k = 0; k < count; ++k)
        unset += std::string("unset ") + kind + " " + std::to_string(first + k) + "\n";
    return unset;
}

std::string without_slab_bands(const solve_picture& picture)
{
    return unset_numbered("object", first_slab_object, picture.slab_running_terms.size());
}

// The faces between the cells of the state, dashed across a panel: at that
// value of the vertical axis (`across` "y") or of the horizontal one ("x").
constexpr int first_face_arrow = 10;

std::string cell_faces(const solve_picture& picture, const std::string& across)
{
    std::string faces;
    for (std::size_t j = 0; j < picture.cell_faces.size(); ++j) {
        const std::string v = number(picture.cell_faces[j]);
        faces += "set arrow " + std::to_string(first_face_arrow + j) + " from " +
                 (across == "y" ? "graph 0, first " + v + " to graph 1, first " + v
                                : "first " + v + ", graph 0 to first " + v + ", graph 1") +
                 " nohead dashtype 2 lw 1.5 lc rgb '#6a4c93' front\n";
    }
    return faces;
}

std::string without_cell_faces(const solve_picture& picture)
{
    return unset_numbered("arrow", first_face_arrow, picture.cell_faces.size());
}

std::string slab_palette(const solve_picture& picture)
{
    const slab_colours colours = colours_of(picture);
    return "set palette defined (0 '#fffaf3', 0.5 '#f7cf9f', 1 '#e8904a')\n"
           "set logscale cb\nset format cb '%.0e'\n"
           "set cbrange [" + number(colours.palest, 6) + ":" + number(colours.strongest, 6) + "]\n"
           // Room for the colour key's label, which the layout leaves out.
           "set cblabel 'what the slab costs the bound'\nset rmargin 15\n";
}

// W's colours between the least cost bound and twice the proved bound
// above it: a polynomial dives far below what the data alone prove, and
// rises far above the start's value, away from where the trajectories
// from the start go, and a range of those extremes leaves one colour
// where they go (Rayleigh's map was one from -35000 to 50).
std::string colour_range(const solve_picture& picture)
{
    const double floor = picture.value_floor, bound = picture.value_bound;
    if (!std::isfinite(floor)) return {};
    const double top = std::isfinite(bound) && bound > floor ? floor + 2.0 * (bound - floor) : HUGE_VAL;
    std::string s = "stats '" + picture.value_file + "' using 3 nooutput\n" +
                    "cb_low = STATS_min > " + number(floor) + " ? STATS_min : " + number(floor) + "\n";
    s += std::isfinite(top) ? "cb_high = STATS_max < " + number(top) + " ? STATS_max : " + number(top) + "\n"
                            : std::string("cb_high = STATS_max\n");
    return s + "if (cb_low < cb_high && (cb_low > STATS_min || cb_high < STATS_max)) {\n"
               "  set cbrange [cb_low:cb_high]\n"
               "  set title sprintf('proved lower bound W of the value function at t = 0, its colours clipped to "
               "[%.4g, %.4g]', cb_low, cb_high)\n}\n";
}

// Whether the map draws its two states to one scale: where it draws a
// constraint, in its true shape (obstacle's circle, not an ellipse), and
// the states' ranges are alike enough that the map stays large.
bool equal_scales(const control_problem& P, const panel_boundaries& boundaries)
{
    const double ratio = P.states[0].bounds.width() / P.states[1].bounds.width();
    return boundaries.titled > 0 && ratio >= 0.5 && ratio <= 2.0;
}

// The terminal box of the first two states over W's map, as their panels
// over t mark it: a point where both ends are fixed, else the box's
// outline; none where either end is free.
std::vector<std::string> map_target(const control_problem& P)
{
    const decimal_interval &x = P.states[0].terminal, &y = P.states[1].terminal;
    const auto end_free = [](const state_variable& s) {
        return !(s.terminal.inf() > s.bounds.inf() || s.terminal.sup() < s.bounds.sup());
    };
    if (end_free(P.states[0]) || end_free(P.states[1])) return {};
    const std::string style = " lw 2 lc rgb '#e63946' title 'the target'";
    if (x.is_point() && y.is_point())
        return {"'+' using (" + number(x.mid()) + "):(" + number(y.mid()) + ") every ::0::0 with points pt 7 ps 1.5" +
                style};
    return {"'+' using (" + number(x.inf()) + "):(" + number(y.inf()) + "):(" + number(x.inf()) + "):(" +
            number(x.sup()) + "):(" + number(y.inf()) + "):(" + number(y.sup()) +
            ") every ::0::0 with boxxyerror fillstyle empty" + style};
}

} // namespace

std::string solve_plot_script(const control_problem& P, const solve_picture& picture)
{
    const std::vector<control_variable> controls = P.controls();
    const std::size_t m = controls.size(), n = P.states.size();
    const bool trajectory = !picture.control_csv.empty(), value = !picture.value_file.empty();
    const bool slabs = picture.slab_running_terms.size() >= 2 &&
                       picture.slab_times.size() == picture.slab_running_terms.size() + 1;
    const std::size_t panels = (trajectory ? m + n : 0) + (value ? 1 : 0);
    const std::size_t columns = panels > 1 ? 2 : 1, rows = (panels + columns - 1) / columns;
    const auto on = [&picture](picture_panel panel, std::size_t index) {
        return boundaries_on(picture.boundaries, panel, index, picture.samples_file);
    };
    const auto cut = [&picture](std::size_t state) {
        return !picture.cell_faces.empty() && picture.cell_state == static_cast<int>(state);
    };
    std::ostringstream s;
    s << "# Draws " << picture.png_file << " from " << (trajectory ? picture.control_csv + " " : "")
      << picture.value_file << (picture.samples_file.empty() ? "" : " " + picture.samples_file) << ".\n"
      << "set terminal pngcairo noenhanced size " << 700 * columns << "," << 60 + 330 * rows << " font \",10\"\n"
      << "set output '" << picture.png_file << "'\n"
      // A key that lets the data under it show through.
      << "set key top right box opaque fillcolor rgb '#70ffffff'\n"
      << "set grid\n"
      // Room above and below, so that bounds at the data's ends show.
      << "set offsets 0, 0, graph 0.06, graph 0.06\n"
      << "set multiplot layout " << rows << "," << columns << " title '" << picture.title << "'\n";
    if (trajectory) {
        // The CSV's columns: t0, t1, the controls at t0, then each state's
        // lower and upper ends over the step.
        const std::string data = "'" + picture.control_csv + "' skip 1";
        const std::string proved = picture.control_proved ? "proved" : "not proved";
        s << "set datafile separator ','\nset xlabel 't'\n";
        // The panels over t end where the trajectory does, and the samples
        // of the boundaries with it.
        if (std::isfinite(picture.end_time)) s << "set xrange [0:" << number(picture.end_time) << "]\n";
        for (std::size_t j = 0; j < m; ++j) {
            const panel_boundaries boundaries = on(picture_panel::control, j);
            s << "set title 'control " << controls[j].name << " (its cost " << proved << ")'\n"
              << "set ylabel '" << controls[j].name << "'\n"
              << plot_of(joined(joined(boundaries.under, boundaries.over),
                                {data + " using 1:" + std::to_string(3 + j) + " with lines lw 2 lc rgb '#1d3557' title '" +
                                 controls[j].name + "(t)'" +
                                 bound_lines(controls[j].bounds.inf(), controls[j].bounds.sup())}))
              << "\n";
        }
        if (slabs) s << slab_palette(picture);
        for (std::size_t k = 0; k < n; ++k) {
            const state_variable& x = P.states[k];
            const std::size_t lo = 3 + m + 2 * k, hi = lo + 1;
            s << "set title 'state " << x.name << ", enclosed step by step"
              << (std::isnan(picture.enclosed_until)
                      ? std::string()
                      : " up to t = " + number(picture.enclosed_until, 4) + ", where the proof stopped")
              << (slabs ? ", over the " + std::to_string(picture.slab_running_terms.size()) +
                              " slabs of the lower bound"
                        : std::string())
              << (cut(k) ? std::string(", the faces of its cells dashed") : std::string())
              << "'\n"
              << "set ylabel '" << x.name << "'\n";
            // A terminal box narrower than the bounds, at the final time
            // (past the enclosures where the proof stopped before it).
            if (x.terminal.inf() > x.bounds.inf() || x.terminal.sup() < x.bounds.sup())
            {
                std::string end = "STATS_max";
                if (std::isfinite(picture.end_time)) end = number(picture.end_time);
                else s << "stats " << data << " using 2 nooutput\n";
                if (x.terminal.is_point())
                    s << "set label 1 '' at " << end << ", " << number(x.terminal.mid())
                      << " point pt 7 ps 1.5 lc rgb '#e63946' front\n";
                else
                    s << "set arrow 1 from " << end << ", " << number(x.terminal.inf()) << " to " << end << ", "
                      << number(x.terminal.sup()) << " heads size screen 0.008,90 lw 3 lc rgb '#e63946' front\n";
            }
            if (slabs) s << slab_bands(picture);
            if (cut(k)) s << cell_faces(picture, "y");
            const panel_boundaries boundaries = on(picture_panel::state, k);
            std::ostringstream enclosure;
            enclosure << data << " using (($1 + $2) / 2):((column(" << lo << ") + column(" << hi << ")) / 2):1:2:"
                      << lo << ":" << hi
                      << " with boxxyerror fillstyle solid 1.0 border lc rgb '#1d3557' lc rgb '#457b9d' title '"
                      << x.name << "(t), lower to upper'" << bound_lines(x.bounds.inf(), x.bounds.sup());
            s << plot_of(joined(joined(boundaries.under, boundaries.over), {enclosure.str()})) << "\n"
              << "unset arrow 1\nunset label 1\n";
            if (slabs) s << without_slab_bands(picture);
            if (cut(k)) s << without_cell_faces(picture);
        }
    }
    if (value) {
        // write_value_function_data's grid: (t, x) for one state, the first
        // block at t = 0; (x, y) at t = 0 for more.
        s << "set datafile separator whitespace\nset autoscale x\nset rmargin -1\n"
          << "set title 'proved lower bound W of the value function at t = 0'\n";
        if (n == 1) {
            const panel_boundaries boundaries = on(picture_panel::curve, 0);
            for (const std::string& setting : boundaries.settings) s << setting << "\n";
            s << "set arrow 2 from " << number(P.states[0].initial.inf()) << ", graph 0 to "
              << number(P.states[0].initial.inf()) << ", graph 1 nohead dashtype 3 lw 2 lc rgb '#000000'\n"
              << "set label 2 'start' at " << number(P.states[0].initial.inf()) << ", graph 0.08 offset 0.5, 0\n"
              << (cut(0) ? cell_faces(picture, "x") : std::string())
              << "set xlabel '" << P.states[0].name << "'\nset ylabel 'W(0, " << P.states[0].name << ")'\n"
              << plot_of(joined({"'" + picture.value_file + "' every :::0::0 using 2:3 with lines lw 2 lc rgb " +
                                 "'#e63946' title 'W(0, " + P.states[0].name + ")'"},
                                boundaries.over))
              << "\n";
        } else {
            const panel_boundaries boundaries = on(picture_panel::map, 0);
            std::vector<std::string> path;
            // The enclosure white, its own border widening the steps too
            // thin to show, and the midpoints dark inside it: a path that
            // reads on W's dark and bright colours alike.
            if (picture.plane_path >= 0) {
                const std::string block =
                    "'" + picture.samples_file + "' index " + std::to_string(picture.plane_path);
                path.push_back(block + " using (($1 + $2) / 2):(($3 + $4) / 2):1:2:3:4 with boxxyerror fillstyle "
                                       "solid 1.0 border lc rgb '#ffffff' lw 3 lc rgb '#ffffff' notitle");
                path.push_back(block + " using (($1 + $2) / 2):(($3 + $4) / 2) with lines lw 1.5 lc rgb '#1d3557' "
                                       "title 'the found path (white: its enclosure)'");
            }
            std::vector<std::string> target = map_target(P);
            if (cut(0) || cut(1))
                target.push_back("keyentry with lines dashtype 2 lw 1.5 lc rgb '#6a4c93' title 'faces of the cells of " +
                                 P.states[picture.cell_state].name + "'");
            const std::size_t key_entries = boundaries.titled + (path.empty() ? 0 : 1) + target.size();
            s << "set xlabel '" << P.states[0].name << "'\nset ylabel '" << P.states[1].name << "'\n"
              << "set cblabel 'W(0, " << P.states[0].name << ", " << P.states[1].name << ")'\n"
              << "set autoscale xfix\nset autoscale yfix\nset autoscale cb\nunset logscale cb\nset format cb '% h'\n"
              << "unset grid\nset offsets 0, 0, 0, 0\n"
              << (equal_scales(P, boundaries) ? "set size ratio -1\n" : "")
              << colour_range(picture)
              << (cut(0) ? cell_faces(picture, "x") : cut(1) ? cell_faces(picture, "y") : std::string())
              // The key below the map, where it hides none of it, with the
              // room below the label that the layout does not leave.
              << (key_entries == 0 ? "unset key\n"
                                   : "set key outside below center horizontal box opaque\nset bmargin " +
                                         std::to_string(5 + key_entries) + "\n")
              << "set palette defined (0 '#1d3557', 0.35 '#457b9d', 0.6 '#a8dadc', 0.8 '#f1c453', 1 '#e63946')\n"
              << plot_of(joined(joined(joined({"'" + picture.value_file + "' using 1:2:3 with image notitle"},
                                              boundaries.under),
                                       boundaries.over),
                                joined(path, target)))
              << "\n";
        }
    }
    s << "unset multiplot\n";
    return s.str();
}

} // namespace occlp
