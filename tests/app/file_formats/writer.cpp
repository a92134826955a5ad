// Writes, into the working directory, one instance of every file format that
// the toolbox produces for another program, for file_formats.sh to hand each
// to that program: DOT graphs and LaTeX trees of expressions, a PSTricks
// drawing of boxes, the gnuplot surface of a tensor test function, and for a
// small solved program the files that the pictures of a run are drawn from:
// the mu and nu masses, the POV-Ray scene lines and the known trajectory,
// and the cells, marginal and simulated trajectory of the adaptive relaxation.
#include <glpk.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "occlp/bracket/adaptive_report.h"
#include "occlp/cells/adaptive_picture.h"
#include "occlp/cells/adaptive_relaxation.h"
#include "occlp/expression/expression.h"
#include "occlp/grid/hermite.h"
#include "occlp/grid/turnpike.h"
#include "occlp/interval/domain.h"

using namespace occlp;

namespace {

domain box_of(const char* name, double lower, double upper)
{
    domain box;
    box[name] = interval(lower, upper);
    return box;
}

void write_expression_drawings()
{
    expression("x + u").ToDot("sum.dot");
    expression("(x-y)^2+y^(-3)").ToDot("power.dot");
    // Simplification leaves unreachable slots, listed with their own numbers.
    (expression("x") * expression("1")).ToDot("simplified.dot");
    expression("sin(x*y)*exp(y)").derive("y").ToDot("derivative.dot");
    expression("2*partial_x+u*partial_u").ToDot("operator.dot");
    std::string deep = "x";
    for (int k = 0; k < 3000; ++k) deep += "+x";
    expression(deep).ToDot("deep.dot");

    expression("x + u").ToLatex("sum.tex");
    expression("sin(x)^3/(1+sqrt(y))-ln(x*2.5e-7)+cosh(-u)*sqr(atan(tan(x)))").ToLatex("functions.tex");
    expression("2*partial_x+u*partial_u").ToLatex("operator.tex");
}

void write_boxes_drawing()
{
    std::ofstream("boxes_lines.tex", std::ios::trunc).close();
    domain a = box_of("x", 0.5, 2.0);
    a["y"] = interval(0.25, 1.5);
    domain b = box_of("x", 1.0, 2.5);
    b["y"] = interval(1.0, 2.75);
    a.latex(out_latex{"boxes_lines.tex"}, "red");
    b.latex(out_latex{"boxes_lines.tex"}, "blue");
    std::ofstream document("boxes.tex", std::ios::trunc);
    document << "\\documentclass{article}\n\\usepackage{pstricks}\n\\begin{document}\n"
                "\\psset{unit=2cm}\n\\begin{pspicture}(0,0)(3,3)\n\\input{boxes_lines.tex}\n\\end{pspicture}\n"
                "\\end{document}\n";
}

// The example on a 20 x 20 grid, solved.
void write_small_solution()
{
    glp_term_out(GLP_OFF);
    const auto problem = make_turnpike(20);
    append_grid_rows(*problem);
    mkdir("output", 0755);
    problem->solve("turnpike.pov");
    problem->solution_to_gnuplot("output/mu.txt");
    problem->terminal_to_gnuplot("output/nu.txt");
    problem->test_vrai_solution();
}

// The adaptive relaxation of the example, roughly: the data of its picture.
void write_adaptive_solution()
{
    adaptive_options quick;
    quick.tolerance = 1e-3;
    const adaptive_result result = solve_adaptive(turnpike_control_problem(), quick, nullptr);
    write_adaptive_picture_data(result, "output/adaptive_cells.txt", "output/adaptive_marginal.txt");
    const control_problem P = turnpike_control_problem();
    write_control_data(P, certified_upper_bound(P, guide_from_measure(result)), "output/turnpike_control.csv");
}

} // namespace

int main()
{
    write_expression_drawings();
    write_boxes_drawing();
    domain window = box_of("t", -0.5, 0.5);
    window["x"] = interval(-0.25, 0.75);
    fonction_test(window).to_gnuplot("surface.gp");
    write_small_solution();
    write_adaptive_solution();
    return 0;
}
