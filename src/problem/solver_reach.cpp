/*
 * Keeps the largest magnitude weighed so far and words the refusal once it passes 1e15.
 */
#include "occlp/problem/solver_reach.h"

#include <cmath>
#include <sstream>

namespace occlp {

namespace {
constexpr double reach = 1e15;
}

void largest_magnitude::weigh(double v)
{
    // fmax would drop a NaN, so it is stored as an infinity, which no later value lowers.
    if (std::isnan(v)) largest_ = HUGE_VAL;
    else if (std::isfinite(v)) largest_ = std::fmax(largest_, std::fabs(v));
}

std::string largest_magnitude::beyond_reach(const std::string& what) const
{
    if (largest_ <= reach) return "";
    std::ostringstream text;
    text.precision(3);
    text << what << " reach " << largest_
         << " (the horizon, or the data over the box, that large), beyond the 1e15 that the solver takes";
    return text.str();
}

} // namespace occlp
