// Export, the simplex, and the POV-Ray scene of the solution.
#include <fstream>
#include <iostream>

#include "vinter.h"

namespace {

// Scene coordinates: t and x times 10, u times 4.
constexpr double scale_t = 10.0, scale_x = 10.0, scale_u = 4.0;

// Writes the macro call only up to its sixth coordinate and a comma; the caller must append the
// last two arguments and the closing brackets.
void box_line(std::ostream& out, const char* macro, double a, double b, double c, double d, double e, double f)
{
    out << "object{ " << macro << '(' << a << ',' << b << ',' << c << ',' << d << ',' << e << ',' << f << ',';
}

} // namespace

void vinter::write() { glp_write_lp(lp.get(), nullptr, "test.lp"); }

double vinter::solve(const std::string& name)
{
    // The simplex comes first, because the scene and the returned objective both read the solution
    // held in lp.
    run_simplex();
    write_scene(name);
    return glp_get_obj_val(lp.get());
}

void vinter::run_simplex()
{
    // A failure is reported but not thrown, so solve still writes the scene and returns the
    // objective value that lp then holds.
    const int code = glp_simplex(lp.get(), nullptr);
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
    box_line(scene, "Superboxvide", scale_t * T.inf(), scale_x * X.inf(), scale_u * U.inf(), scale_t * T.sup(),
             scale_x * X.sup(), scale_u * U.sup());
    scene << 1 << ',' << "0.01"
          << " ) }\n";

    // GLPK numbers columns from 1, and the mu cells come before the nu cells, each in mesh order.
    // The counter runs on through both loops and advances even for a skipped cell; otherwise later
    // cells would read another cell's mass.
    int column = 1;
    for (const domain& cell : mesh_mu.cells) {
        const double mass = glp_get_col_prim(lp.get(), column++);
        // The negated test also skips a mass that is NaN.
        if (!(mass > 0.0001)) continue;
        const interval t = cell.at_or_zero("t"), x = cell.at_or_zero("x"), u = cell.at_or_zero("u");
        box_line(scene, "Superbox", scale_t * t.inf(), scale_x * x.inf(), scale_u * u.inf(), scale_t * t.sup(),
                 scale_x * x.sup(), scale_u * u.sup());
        // The seventh argument falls as the mass grows: a mass of 0.25 writes 0.75.
        scene << 1.0 - mass << ',' << 0.01 << " ) }\n";
    }
    scene << "// ici nu ---------\n";
    for (const domain& cell : mesh_nu.cells) {
        const double mass = glp_get_col_prim(lp.get(), column++);
        if (!(mass > 0.0002)) continue;
        const interval t = cell.at_or_zero("t"), x = cell.at_or_zero("x");
        // A thin slab at the lowest control value.
        box_line(scene, "Superbox", scale_t * t.inf() - 0.01, scale_x * x.inf(), scale_u * U.inf() - 0.01,
                 scale_t * t.sup() + 0.1, scale_x * x.sup(), scale_u * U.inf() + 0.01);
        scene << 1.0 - mass << ',' << 0.02 << " ) }\n";
    }
    // Closing flushes the buffer, so the stream is tested afterwards to catch a write that fails
    // only then.
    scene.close();
    if (!scene) std::cerr << "occlp: writing the scene \"" << path << "\" failed\n";
}
