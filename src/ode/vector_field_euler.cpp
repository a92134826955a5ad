// Euler steps of boxes and phase curves.
#include <cmath>
#include <stdexcept>

#include "occlp/ode/vector_field.h"

namespace occlp {

domain vector_field::Next_Euler(double h, const domain& X) const { return X + f(X) * h; }

namespace {

// The loop below adds h to the elapsed time until it passes T: refuse what
// would never end or would fill memory.
void check_phase_curve_step(double h, double T)
{
    const auto text = constant_text;
    if (std::isnan(h) || std::isnan(T))
        throw std::invalid_argument("Phase_Curve_via_Euler: the step (" + text(h) + ") and the final time (" + text(T) +
                                    ") must be numbers");
    if (!(h > 0.0) && h <= T)
        throw std::invalid_argument("Phase_Curve_via_Euler: the step " + text(h) +
                                    " never takes the elapsed time past the final time " + text(T));
    if (h > 0.0 && !(T / h <= vector_field::max_phase_curve_boxes))
        throw std::invalid_argument("Phase_Curve_via_Euler: the step " + text(h) + " is too small for the final time " +
                                    text(T) + ": the curve would hold more than " +
                                    text(vector_field::max_phase_curve_boxes) + " boxes");
}

} // namespace

curve vector_field::Phase_Curve_via_Euler(double h, const domain& X0, double T) const
{
    check_phase_curve_step(h, T);
    curve phase;
    domain X = X0;
    double s = 0.0;
    do {
        phase.boxes.push_back(X);
        s = s + h;
        X = Next_Euler(h, X);
    } while (s <= T);
    return phase;
}

} // namespace occlp
