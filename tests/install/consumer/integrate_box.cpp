// Encloses every solution of the rotation x' = y, y' = -x that starts in a
// small box, at t = 1, and prints the box; then proves a lower bound of the
// turnpike example's optimal cost with the adaptive relaxation.
#include <iostream>

#include <occlp/cells/adaptive_relaxation.h>
#include <occlp/ode/vector_field.h>
#include <occlp/problem/turnpike_problem.h>

// A user's own names, as common as the library's: they must not collide with
// it, in the compiler or in the linker (the library parses with a parser of
// its own).
struct interval {
    double lo, hi;
};
int yyparse() { return 0; }
int yylex() { return 0; }

int main()
{
    occlp::vector_field rotation;
    rotation.components["x"] = occlp::expression("y");
    rotation.components["y"] = occlp::expression("-x");
    occlp::domain start;
    start["x"] = occlp::interval(1.0, 1.001);
    start["y"] = occlp::interval(0.0, 0.001);
    const occlp::domain end = rotation.lohner_integrate(start, 1.0, 12);
    std::cout << "at t = 1:" << end.describe() << '\n';

    occlp::adaptive_options options;
    options.tolerance = 1e-3;
    const occlp::adaptive_result bound = occlp::solve_adaptive(occlp::turnpike_control_problem(), options, nullptr);
    std::cout.precision(6);
    std::cout << "turnpike: proved lower bound " << bound.proved_bound << '\n';
    const interval mine{yyparse(), yylex()};
    return static_cast<int>(mine.lo + mine.hi);
}
