// Inspection of a problem and its solution.
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "occlp/grid/vinter.h"
#include "occlp/grid/vinter_scene.h"
#include "occlp/interval/output_file.h"

namespace occlp {

int vinter::cardinal_variable() { return glp_get_num_cols(lp.get()); }

int vinter::cardinal_contraints() { return glp_get_num_rows(lp.get()); }

void vinter::show_result()
{
    // One counter, captured by reference, runs through both lists because the columns number the
    // cells of mesh_mu first and then those of mesh_nu: the second call has to start where the
    // first stopped.
    int column = 1;
    auto list = [&](const mesh& grid) {
        for (const domain& cell : grid.cells) {
            cell.out();
            std::cout << column_value(column++) << '\n';
        }
    };
    std::cout << "// ici mu ---------\n";
    list(mesh_mu);
    std::cout << "// ici nu ---------\n";
    list(mesh_nu);
}

void vinter::solution_to_gnuplot(const char* file)
{
    std::ofstream out;
    if (!open_output(out, file)) return;
    for (int column = 1; column <= static_cast<int>(mesh_mu.cells.size()); ++column) {
        out << column_value(column) << ' ';
        // The cells of one part of "u" fill `resolution` consecutive columns, so a line ends where
        // the 1-based column is a multiple of it: after columns 3, 6 and 9 for a resolution of 3.
        if (column % resolution == 0) out << '\n';
    }
}

void vinter::terminal_to_gnuplot(const char* file)
{
    std::ofstream out;
    if (!open_output(out, file)) return;
    // The terminal columns follow those of mesh_mu: after 9 mu cells, the first nu cell is column
    // 10.
    const int first = static_cast<int>(mesh_mu.cells.size());
    int column = first + 1;
    for (const domain& cell : mesh_nu.cells) {
        const interval x = cell.at_or_zero("x");
        out << x.inf() << ' ' << x.sup() << ' ' << column_value(column++) << '\n';
    }
}

double vinter::test_vrai_solution()
{
    // The example's optimal control, in closed form: no control while
    // x = e^t - 1 rises to 1, then u = 2 holds x at 1, then no control while
    // x = 4 e^(t-2) - 1 rises to 3.
    const double ln2 = std::log(2.0);
    double acc = 0.0;
    std::ofstream scene;
    open_output(scene, "output/vrai.pov"); // the cost is computed even without the drawing
    const interval T = time_box["t"], X = state_box["x"], U = control_box["u"];
    const scene_scale scale{5.0, 1.0, 3.0};
    scene_box(scene, "Superboxvide", T, X, U, scale, 1, 0.01);
    const mesh time_grid(time_box, resolution);
    std::cout << '\n';
    for (const domain& slice : time_grid.cells) {
        const double tau = slice.at_or_zero("t").inf();
        domain point = slice.center();
        // The state formulas meet at both switches, e^ln2 - 1 = 1 and 4 e^(-ln2) - 1 = 1, so the
        // branch taken at a switching time matters for "u" alone.
        if (ln2 > tau) {
            point["u"] = interval(0.0);
            point["x"] = interval(std::exp(tau) - 1.0);
        } else if (2.0 - ln2 > tau) {
            point["u"] = interval(2.0);
            point["x"] = interval(1.0);
        } else {
            point["u"] = interval(0.0);
            point["x"] = interval(4.0 * std::exp(tau - 2.0) - 1.0);
        }
        int i = 0;
        try {
            i = mesh_mu.which_one(point.center());
        } catch (const std::out_of_range&) {
            continue; // the trajectory leaves the grid here
        }
        const domain& cell = mesh_mu.cells[i];
        // The argument 1.0 - 1.0 is write_scene's 1 - mass for a mass of 1.
        scene_box(scene, "Superbox", cell.at_or_zero("t"), cell.at_or_zero("x"), cell.at_or_zero("u"), scale, 1.0 - 1.0,
                  0.01);
        // The cost counts with its lower end over the whole cell, not its value at the point,
        // times the slice's duration: a lower end of 3 on a slice 0.1 wide adds 0.3.
        acc += cost.Evalue(cell).inf() * slice.at_or_zero("t").width();
    }
    return acc;
}

} // namespace occlp
