// Encloses every solution of the rotation x' = y, y' = -x that starts in a
// small box, at t = 1, and prints the box.
#include <iostream>

#include "vector_field.h"

int main()
{
    vector_field rotation;
    rotation.components["x"] = expression("y");
    rotation.components["y"] = expression("-x");
    domain start;
    start["x"] = interval(1.0, 1.001);
    start["y"] = interval(0.0, 0.001);
    const domain end = rotation.lohner_integrate(start, 1.0, 12);
    std::cout << "at t = 1:" << end.describe() << '\n';
}
