// Taylor coefficients of a map's components along the solutions of a vector
// field.
#include "occlp/ode/map.h"
#include "occlp/ode/vector_field.h"

namespace occlp {

taylor Map::derive(const vector_field& F, int order, const domain& box) const
{
    taylor result;
    const taylor solutions = F.Taylor(box, order);
    for (const std::string& y : dependent_variables) result[y] = components.at(y).taylor_ode(solutions, order);
    return result;
}

} // namespace occlp
