// Centred (mean-value) forms and evaluation over regular grids of sub-boxes.
#include "expression.h"
#include "mesh.h"

interval expression::forme_centre(const domain& box)
{
    const domain centre = box.center();
    interval result = Evalue(centre);
    for (const std::string& v : variables) {
        const interval slope = derive(v).Evalue(box);
        // The grouping is part of the result: (box_v - c_v) * slope, then added.
        result = result + (box.at_or_zero(v) - centre.at_or_zero(v)) * slope;
    }
    return result;
}

interval expression::Evalue_en_coupant(const domain& box, int n) const
{
    grid_cells cells(box, n);
    interval result = Evalue(box.center());
    rounding_scope upward; // one mode switch for all cells
    cells.for_each([&](const domain& cell) { result = hull(result, Evalue(cell)); });
    return result;
}

interval expression::forme_centre_en_coupant(const domain& box, int n)
{
    grid_cells cells(box, n);
    interval result = Evalue(box.center());
    cells.for_each([&](const domain& cell) { result = hull(result, forme_centre(cell)); });
    return result;
}
