// mesh: a list of boxes (cells) that subdivide a box (the region).
//
// A grid mesh cuts the region's variables in name order into n equal parts
// each; the last variable in name order varies fastest in the cell list. Part
// bounds are k h + a in round-to-nearest doubles, with h = (b - a) / n, so
// neighbouring parts share bit-identical bounds and the outer upper bound is
// n h + a, not b. A variable of zero width is never split.
#ifndef OCCLP_MESH_H
#define OCCLP_MESH_H

#include <string>
#include <vector>

#include "occlp/interval/domain.h"

namespace occlp {

// The n + 1 bounds k h + a (k = 0 .. n) of the parts of [a, b]; none for
// n <= 0. Every cut of a grid uses these, so all share the same doubles.
std::vector<double> part_bounds(double a, double b, int n);

// The cells of mesh(box, n), in the same order and with the same bounds,
// visited one at a time in one reused box instead of built as a list.
class grid_cells {
public:
    grid_cells(const domain& box, int n);

    // Calls visit(const domain& cell) for every cell, in mesh order.
    template <class Visit>
    void for_each(Visit visit);

private:
    struct axis {
        interval* slot; // the variable's interval inside cell_
        std::vector<double> bounds;
    };
    domain cell_;
    std::vector<axis> axes_;
    int parts_;
    bool empty_ = false;
};

class mesh {
public:
    std::vector<domain> cells;
    domain region;
    // For each variable of the region in name order, the region pinned to
    // its lower bound, then to its upper bound.
    std::vector<domain> faces;
    // Parts per variable of a grid mesh; 0 for a mesh that is not a grid.
    int subdivisions = 0;

    mesh() = default;
    // The single cell D.
    explicit mesh(const domain& D);
    // The regular grid of n parts per variable of non-zero width.
    mesh(const domain& D, int n);
    // The cell complex: the grid together with the faces, edges and corners
    // between its cells, for every variable but "t". The flag only selects
    // this constructor.
    mesh(const domain& D, int n, bool with_faces);

    // Every cell replaced in place by its n parts along `name`; a cell that
    // lacks the name gains it as [0, 0] and, like every cell of zero width on
    // it, is kept whole. n <= 0 drops the cells of non-zero width.
    mesh cut(const std::string& name, int n) const;
    // As cut, with the point face shared by parts k and k + 1 emitted between
    // them.
    mesh cut_with_intersection(const std::string& name, int n) const;

    // The last cell that contains D, or D itself when none does.
    domain which(const domain& D) const;
    // The position of the grid cell that holds the lower corner of D.
    // Throws std::out_of_range when that corner is not inside the grid (below
    // the region, on or beyond its upper end, or in no cell of this mesh).
    int which_one(const domain& D) const;
    // The number of cells of topological dimension k.
    int compteur(int k) const;
    // 1 when cells i and j share at least a point, 0 otherwise.
    int voisin(int i, int j) const;
    // The hull of the listed cells. Throws std::invalid_argument for an
    // empty list and std::out_of_range for a position that is not a cell.
    domain wrapping(const std::vector<int>& list) const;
    // The grids of every face, face after face, as the cells of a new mesh.
    mesh boundary() const;
    // Appends m's cells.
    void myinsert(const mesh& m);
    // Every cell on standard output, as domain::out writes it.
    void out() const;

private:
    mesh cut_cells(const std::string& name, int n, bool with_faces) const;
};

template <class Visit>
void grid_cells::for_each(Visit visit)
{
    if (empty_) return;
    std::vector<int> part(axes_.size(), 0);
    for (axis& a : axes_) *a.slot = interval(a.bounds[0], a.bounds[1]);
    for (;;) {
        visit(static_cast<const domain&>(cell_));
        // Odometer over the split variables, the last in name order fastest.
        int j = static_cast<int>(axes_.size()) - 1;
        for (; j >= 0; --j) {
            axis& a = axes_[j];
            if (++part[j] < parts_) {
                *a.slot = interval(a.bounds[part[j]], a.bounds[part[j] + 1]);
                break;
            }
            part[j] = 0;
            *a.slot = interval(a.bounds[0], a.bounds[1]);
        }
        if (j < 0) return;
    }
}

} // namespace occlp

#endif
