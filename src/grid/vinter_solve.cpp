// Export, the two solvers' runs and their solution, and the POV-Ray scene of
// the solution.
#include <fstream>
#include <iostream>

#include "occlp/grid/vinter.h"
#include "occlp/grid/vinter_scene.h"

namespace occlp {

namespace {

// Scene coordinates: t and x times 10, u times 4.
constexpr scene_scale scale{10.0, 10.0, 4.0};

} // namespace

void vinter::write() { glp_write_lp(lp.get(), nullptr, "test.lp"); }

double vinter::solve(const std::string& name)
{
    run_simplex();
    write_scene(name);
    return glp_get_obj_val(lp.get());
}

double vinter::solve_with_clp(const std::string& name)
{
    run_clp();
    write_scene(name);
    // This is CLP's own value, which belongs to the masses just drawn; GLPK's objective may differ
    // slightly, since run_clp polishes its basis on the program with the tiny coefficients.
    return clp_objective_;
}

double vinter::column_value(int column) const
{
    // Both solutions are indexed from 1: run_clp leaves slot 0 of clp_solution_ unused so that
    // GLPK's column numbers fit.
    return solved_by_clp_ ? clp_solution_[column] : glp_get_col_prim(lp.get(), column);
}

void vinter::run_simplex()
{
    const int code = glp_simplex(lp.get(), nullptr);
    // A zero code only says that the simplex ended regularly, which includes finding no feasible
    // solution, so the status is tested as well.
    if (code != 0 || glp_get_status(lp.get()) != GLP_OPT)
        std::cerr << "occlp: the simplex did not end with an optimal solution (glp_simplex returned " << code
                  << ", status " << glp_get_status(lp.get()) << "); the scene shows its last point\n";
}

void vinter::write_scene(const std::string& name)
{
    const std::string path = "output/" + name;
    std::ofstream scene(path, std::ios::trunc);
    if (!scene) {
        std::cerr << "occlp: cannot write the scene \"" << path << "\" (is there an \"output\" directory?)\n";
        return;
    }
    const interval T = time_box["t"], X = state_box["x"], U = control_box["u"];
    scene_box(scene, "Superboxvide", T, X, U, scale, 1, 0.01);

    int column = 1;
    for (const domain& cell : mesh_mu.cells) {
        // The counter advances before the small masses are skipped, and runs on into the nu loop;
        // otherwise later cells would get another column's mass.
        const double mass = column_value(column++);
        // Written as a negation so that a NaN mass is skipped too. A mass of 0.25 passes 0.75 to
        // the macro.
        if (!(mass > 0.0001)) continue;
        scene_box(scene, "Superbox", cell.at_or_zero("t"), cell.at_or_zero("x"), cell.at_or_zero("u"), scale,
                  1.0 - mass, 0.01);
    }
    scene << "// ici nu ---------\n";
    for (const domain& cell : mesh_nu.cells) {
        const double mass = column_value(column++);
        if (!(mass > 0.0002)) continue;
        const interval t = cell.at_or_zero("t"), x = cell.at_or_zero("x");
        // A thin slab at the lowest control value.
        scene_line(scene, "Superbox", scale.t * t.inf() - 0.01, scale.x * x.inf(), scale.u * U.inf() - 0.01,
                   scale.t * t.sup() + 0.1, scale.x * x.sup(), scale.u * U.inf() + 0.01, 1.0 - mass, 0.02);
    }
    // Closing flushes the buffer, so the test after it also catches a write that fails only then.
    scene.close();
    if (!scene) std::cerr << "occlp: writing the scene \"" << path << "\" failed\n";
}

} // namespace occlp
