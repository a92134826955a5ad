/*
 * Subdivides boxes into lists of cells and answers questions about those lists. A grid starts as
 * one cell and is rebuilt once per variable, so the order of the cuts fixes the order of the
 * cells, and which_one depends on that order to turn a position into an index. Both kinds of cut
 * run through cut_cells, and grid_cells takes its bounds from the same part_bounds, which keeps
 * the visited cells equal to the stored ones.
 */
#include "occlp/interval/mesh.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace occlp {

std::vector<double> part_bounds(double a, double b, int n)
{
    std::vector<double> bounds;
    if (n <= 0) return bounds;
    // Held until the return, so the step and the bounds are computed under it: [0, 2] with n = 4
    // gives h = 0.5 and 0, 0.5, 1, 1.5, 2.
    nearest_rounding nearest;
    const double h = (b - a) / n;
    bounds.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) bounds.push_back(k * h + a);
    return bounds;
}

mesh::mesh(const domain& D) : cells{D}, region(D), faces(D.boundary()) {}

mesh::mesh(const domain& D, int n) : mesh(D)
{
    // Each cut copies the count of the mesh it cuts, still 0 here, so the count is set after the
    // last one.
    for (const std::string& name : D.variables()) *this = cut(name, n);
    subdivisions = n;
}

mesh::mesh(const domain& D, int n, bool) : mesh(D)
{
    for (const std::string& name : D.variables()) *this = name == "t" ? cut(name, n) : cut_with_intersection(name, n);
    subdivisions = n;
}

mesh mesh::cut_cells(const std::string& name, int n, bool with_faces) const
{
    mesh result;
    result.region = region;
    result.faces = faces;
    result.subdivisions = subdivisions;
    for (const domain& cell : cells) {
        domain copy = cell;
        const interval x = copy[name];
        // With h = 0 the parts would be n copies of the same point.
        if (x.sup() - x.inf() == 0.0) {
            result.cells.push_back(std::move(copy));
            continue;
        }
        const std::vector<double> bounds = part_bounds(x.inf(), x.sup(), n);
        for (int k = 0; k < n; ++k) {
            copy[name] = interval(bounds[k], bounds[k + 1]);
            result.cells.push_back(copy);
            if (with_faces && k + 1 < n) { // the face shared by parts k and k + 1
                // [0, 2] with n = 2 becomes [0, 1], [1, 1], [1, 2]: n parts and n - 1 faces.
                copy[name] = interval(bounds[k + 1]);
                result.cells.push_back(copy);
            }
        }
    }
    return result;
}

mesh mesh::cut(const std::string& name, int n) const { return cut_cells(name, n, false); }

mesh mesh::cut_with_intersection(const std::string& name, int n) const { return cut_cells(name, n, true); }

domain mesh::which(const domain& D) const
{
    // Searching backwards gives a box lying on a shared face to the later of its cells.
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
        if (D.subset(*cell)) return *cell;
    return D;
}

int mesh::which_one(const domain& D) const
{
    const int n = subdivisions;
    // The parts are digits in base n, the first variable weighing most: parts 2 and 3 with n = 4
    // give 2 * 4 + 3 = 11.
    double index = 0.0;
    int p = region.dimension() - 1;
    for (const auto& [name, range] : region) {
        const double lo = range.inf(), hi = range.sup();
        const double t = ((D.at_or_zero(name).inf() - lo) * n) / (hi - lo);
        const double part = std::floor(t);
        // Written as a negation so that NaN is rejected too.
        if (!(part >= 0.0 && part < n))
            throw std::out_of_range("mesh::which_one: the lower corner of the box is outside the grid on \"" + name +
                                    "\"");
        index = std::trunc(std::pow(static_cast<double>(n), p) * part + index);
        --p;
    }
    // Compared as a double, before the cast, because a large index may not fit an int.
    if (index >= static_cast<double>(cells.size()))
        throw std::out_of_range("mesh::which_one: the box's grid position is not a cell of this mesh");
    return static_cast<int>(index);
}

int mesh::compteur(int k) const
{
    int count = 0;
    for (const domain& cell : cells)
        if (cell.topological_dimension() == k) ++count;
    return count;
}

int mesh::voisin(int i, int j) const
{
    domain first = cells.at(i); // disjoint() subscripts its receiver
    return first.disjoint(cells.at(j)) ? 0 : 1;
}

domain mesh::wrapping(const std::vector<int>& list) const
{
    if (list.empty()) throw std::invalid_argument("mesh::wrapping: the list of cells is empty");
    domain hull = cells.at(list.front());
    for (std::size_t k = 1; k < list.size(); ++k) hull = hull.hull(cells.at(list[k]));
    return hull;
}

mesh mesh::boundary() const
{
    mesh result;
    for (const domain& face : faces) result.myinsert(mesh(face, subdivisions));
    return result;
}

void mesh::myinsert(const mesh& m) { cells.insert(cells.end(), m.cells.begin(), m.cells.end()); }

void mesh::out() const
{
    for (const domain& cell : cells) cell.out();
}

// Each axis points into cell_, so for_each changes the visited box by writing through the slots.
grid_cells::grid_cells(const domain& box, int n) : cell_(box), parts_(n)
{
    for (auto& [name, x] : cell_) {
        if (x.sup() - x.inf() == 0.0) continue;
        if (n <= 0) {
            empty_ = true;
            return;
        }
        axes_.push_back({&x, part_bounds(x.inf(), x.sup(), n)});
    }
}

} // namespace occlp
