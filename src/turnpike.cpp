/*
 * Sets up a control problem with dynamics x' = 1 + x(1 - u) and running cost x + u, together with
 * a closed form to compare its optimal cost with. The mesh and the cost are built on creation; the
 * constraint rows are added by a separate call.
 */
#include "turnpike.h"

#include <cmath>

#include "domain.h"
#include "expression.h"
#include "map.h"

namespace {

domain box_of(const char* name, double lower, double upper)
{
    domain box;
    box[name] = interval(lower, upper);
    return box;
}

} // namespace

std::unique_ptr<vinter> make_turnpike(int n)
{
    Map dynamics;
    // Holding x still needs u = 1 + 1/x, at a running cost of x + 1 + 1/x. That is least at x = 1,
    // u = 2, where it is 3, inside both boxes.
    dynamics.set_component("x", expression("1+x*(1-u)"));
    auto problem = std::make_unique<vinter>(dynamics, expression("x + u"), expression("0"), box_of("t", 0.0, 2.0),
                                            box_of("x", 0.0, 7.0), box_of("u", 0.0, 3.0), box_of("x", 0.0, 0.0));
    problem->construit_mesh(n);
    problem->construit_cout();
    return problem;
}

void append_turnpike_rows(vinter& problem)
{
    problem.contraintes_temporelles();
    problem.contrainte("1", "0");
    problem.construit_contraintes(1, 6);
    problem.construit_contraintes_hermites(1, 30);
    problem.construit_contraintes_hermites(6, 25);
    problem.construit_contraintes_hermites(11, 20);
}

// About 3.4548.
double turnpike_optimal_cost() { return 9.0 - 8.0 * std::log(2.0); }
