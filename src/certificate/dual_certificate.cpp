#include "occlp/certificate/dual_certificate.h"

#include <cmath>

namespace occlp {

void dual_certificate::add_group(const interval& most_mass, double least_reduced_cost)
{
    // A NaN must not pass for a non-negative cost: it empties the bound.
    if (std::isnan(least_reduced_cost)) total_ = interval(least_reduced_cost, least_reduced_cost);
    else if (least_reduced_cost < 0.0) total_ = total_ + most_mass * interval(least_reduced_cost);
}

void dual_certificate::add_measure(const interval& mass, double least)
{
    if (std::isnan(least)) total_ = interval(least, least);
    else total_ = total_ + mass * interval(least);
}

double dual_certificate::lower_bound() const
{
    const double bound = total_.inf();
    return bound >= -HUGE_VAL && bound < HUGE_VAL ? bound : -HUGE_VAL;
}

} // namespace occlp
