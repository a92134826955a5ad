// The turnpike example: minimise the integral of x + u over t in [0, 2] under
// x' = 1 + x (1 - u), u in [0, 3], x in [0, 7], x(0) = 0, relaxed into a linear
// program over occupation measures on a 250 x 250 grid, exported to
// "test.lp", solved, and drawn into "output/turnpike.pov"; a lower bound of
// the program's exact optimum, proved from the simplex's duals, goes to
// "output/bound.txt"; the data of the pictures follow ("output/mu.txt",
// "output/nu.txt", "output/vrai.pov").
//
// Standard output carries the program's listing and GLPK's messages; progress
// goes to standard error.
#include <cmath>
#include <fstream>
#include <iostream>

#include "domain.h"
#include "dual_bound.h"
#include "expression.h"
#include "map.h"
#include "vinter.h"

namespace {

domain box_of(const char* name, double lower, double upper)
{
    domain box;
    box[name] = interval(lower, upper);
    return box;
}

// The data of the pictures that `make run` draws, after all the run writes:
// the mu and nu masses and the known optimal trajectory on the grid.
// Standard output is the run's listing: what the trajectory's inspection
// prints there goes nowhere.
void write_picture_data(vinter& problem)
{
    problem.solution_to_gnuplot("output/mu.txt");
    problem.terminal_to_gnuplot("output/nu.txt");
    std::streambuf* const listing = std::cout.rdbuf(nullptr);
    problem.test_vrai_solution();
    std::cout.rdbuf(listing);
}

} // namespace

int main(int, char**)
{
    Map dynamics;
    dynamics.set_component("x", expression("1+x*(1-u)"));
    const expression cost("x + u");
    const expression final_cost("0");

    vinter problem(dynamics, cost, final_cost, box_of("t", 0.0, 2.0), box_of("x", 0.0, 7.0), box_of("u", 0.0, 3.0),
                   box_of("x", 0.0, 0.0));
    std::cerr << "occlp: building the grids and the columns\n";
    problem.construit_mesh(250);
    problem.construit_cout();

    std::cerr << "occlp: building the constraint rows\n";
    problem.contraintes_temporelles();
    problem.contrainte("1", "0");
    problem.construit_contraintes(1, 6);
    problem.construit_contraintes_hermites(1, 30);
    problem.construit_contraintes_hermites(6, 25);
    problem.construit_contraintes_hermites(11, 20);
    std::cerr << "occlp: " << problem.cardinal_variable() << " columns, " << problem.cardinal_contraints()
              << " rows; writing test.lp\n";

    problem.write();
    std::cerr << "occlp: solving with the primal simplex\n";
    const double value = problem.solve("turnpike.pov");
    std::cerr << "occlp: objective value " << value << "; results in test.lp and output/turnpike.pov\n";

    // The simplex works in floating point: prove what its duals certify.
    const dual_bound bound = certify_lower_bound(problem.lp.get());
    const double known_cost = 9.0 - 8.0 * std::log(2.0);
    const char* known_name = "the example's optimal cost 9 - 8 ln 2";
    write_bound_report(std::cerr, bound, known_cost, known_name);
    std::ofstream report("output/bound.txt", std::ios::trunc);
    if (report)
        write_bound_report(report, bound, known_cost, known_name);
    else
        std::cerr << "occlp: cannot write \"output/bound.txt\"\n";
    write_picture_data(problem);
    return 0;
}
