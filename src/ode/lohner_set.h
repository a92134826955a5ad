// lohner_set: a set of states in moving coordinates, { c + A r : r in R },
// with c a point, A a point matrix (orthogonal up to rounding) and R a box of
// coordinates, together with a box that encloses the set.
//
// This is how Lohner's method carries a set through validated integration. A
// box is wrapped again at every step, so a rotating flow makes it grow
// exponentially; the moving frame A follows the linear part of the flow, so
// only each step's local error is wrapped into R. Every operation is in
// interval arithmetic with outward rounding, except the choice of A, which
// needs no rounding control since A's inverse is enclosed when it is used.
#ifndef OCCLP_LOHNER_SET_H
#define OCCLP_LOHNER_SET_H

#include <string>
#include <vector>

#include "occlp/interval/domain.h"
#include "occlp/interval/interval.h"

namespace occlp {

using interval_vector = std::vector<interval>;
// Row-major: m[i][j] is row i, column j.
using interval_matrix = std::vector<interval_vector>;
using point_matrix = std::vector<std::vector<double>>;

class lohner_set {
public:
    // The states `names` of the box (in that order; a name the box lacks
    // reads as [0, 0]): c the midpoints, A the identity, R the box minus c.
    lohner_set(const domain& box, std::vector<std::string> names);

    // Moves the set through a map F that sends every x of the set into
    // y + J (x - c), given y (encloses F(c) and anything the map adds, such as
    // a remainder) and J (encloses F's Jacobian over the enclosing box), and
    // keeps its enclosing box within `image`, another enclosure of F(set). The
    // new frame is the orthogonal factor of the midpoint of J A, its columns
    // taken in decreasing order of their share of the set's extent (Lohner's
    // QR method). Returns false, leaving the set as it was, when the result
    // is not a bounded non-empty set.
    bool advance(const interval_vector& y, const interval_matrix& J, const domain& image);

    // The states, in the order of the coordinates.
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<double>& centre() const { return centre_; }
    const point_matrix& frame() const { return frame_; }
    const interval_vector& coordinates() const { return coordinates_; }
    // A box holding every point of the set: the hull of c + A R, tightened by
    // every other enclosure that the steps produced.
    const domain& hull() const { return hull_; }

private:
    std::vector<std::string> names_;
    std::vector<double> centre_;
    point_matrix frame_;
    interval_vector coordinates_;
    domain hull_;
};

// Small dense linear algebra for the moving frames.

interval_matrix product(const interval_matrix& a, const interval_matrix& b);
interval_matrix product(const interval_matrix& a, const point_matrix& b);
interval_vector product(const interval_matrix& a, const interval_vector& x);
interval_matrix to_interval(const point_matrix& a);
point_matrix midpoint(const interval_matrix& a);
// Q of a Householder QR factorisation of a square matrix M P, P the
// permutation that takes the columns of M in the order given: orthogonal up
// to rounding, whatever M (a zero column gets a unit vector).
point_matrix orthogonal_factor(const point_matrix& m, const std::vector<int>& column_order);
// An interval matrix holding the inverse of Q, for Q orthogonal up to
// rounding: Q^T widened by a bound of |Q^-1 - Q^T|; empty entries when Q is
// too far from orthogonal to bound it.
interval_matrix inverse_of_orthogonal(const point_matrix& q);

} // namespace occlp

#endif
