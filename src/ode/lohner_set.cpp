// The moving-frame set of Lohner's method and the dense linear algebra it
// needs: products, a Householder QR factor and the enclosure of its inverse.
#include "occlp/ode/lohner_set.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace occlp {

namespace {

bool is_bounded(const interval& x) { return !x.isEmpty() && std::isfinite(x.inf()) && std::isfinite(x.sup()); }

// The largest row sum of magnitudes, rounded upward.
double infinity_norm(const interval_matrix& a)
{
    double norm = 0.0;
    for (const interval_vector& row : a) {
        interval sum(0.0);
        for (const interval& x : row) sum = sum + interval(x.mag());
        norm = std::fmax(norm, sum.sup());
    }
    return norm;
}

interval_matrix transposed(const point_matrix& a)
{
    const std::size_t n = a.size();
    interval_matrix t(n, interval_vector(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) t[i][j] = interval(a[j][i]);
    return t;
}

// The columns in decreasing order of how far the set extends along them:
// the first column of the new frame then follows the set's longest direction.
std::vector<int> columns_by_extent(const point_matrix& m, const interval_vector& coordinates)
{
    const std::size_t n = m.size();
    std::vector<double> extent(n);
    for (std::size_t j = 0; j < n; ++j) {
        double length = 0.0;
        for (std::size_t i = 0; i < n; ++i) length = std::hypot(length, m[i][j]);
        const double e = length * coordinates[j].diam();
        extent[j] = std::isnan(e) ? HUGE_VAL : e;
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return extent[a] > extent[b]; });
    return order;
}

} // namespace

interval_matrix product(const interval_matrix& a, const interval_matrix& b)
{
    const std::size_t n = a.size(), m = b.empty() ? 0 : b[0].size();
    interval_matrix c(n, interval_vector(m));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            interval sum(0.0);
            for (std::size_t k = 0; k < b.size(); ++k) sum = sum + a[i][k] * b[k][j];
            c[i][j] = sum;
        }
    return c;
}

interval_matrix product(const interval_matrix& a, const point_matrix& b) { return product(a, to_interval(b)); }

interval_vector product(const interval_matrix& a, const interval_vector& x)
{
    interval_vector y(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        interval sum(0.0);
        for (std::size_t k = 0; k < x.size(); ++k) sum = sum + a[i][k] * x[k];
        y[i] = sum;
    }
    return y;
}

interval_matrix to_interval(const point_matrix& a)
{
    interval_matrix b;
    for (const auto& row : a) b.emplace_back(row.begin(), row.end());
    return b;
}

point_matrix midpoint(const interval_matrix& a)
{
    point_matrix m;
    for (const interval_vector& row : a) {
        std::vector<double> mid_row;
        for (const interval& x : row) mid_row.push_back(x.mid());
        m.push_back(std::move(mid_row));
    }
    return m;
}

point_matrix orthogonal_factor(const point_matrix& m, const std::vector<int>& column_order)
{
    const std::size_t n = m.size();
    point_matrix a(n, std::vector<double>(n)), q(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < n; ++k) a[i][k] = m[i][column_order[k]];
        q[i][i] = 1.0;
    }
    // Q = H_0 H_1 ... with H_k = I - 2 v v^T / v^T v zeroing column k below
    // the diagonal; a column already zero there is left alone.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        std::vector<double> v(n - k);
        double norm = 0.0;
        for (std::size_t i = k; i < n; ++i) {
            v[i - k] = a[i][k];
            norm = std::hypot(norm, a[i][k]);
        }
        if (norm == 0.0) continue;
        // The sign that avoids cancellation in v_0.
        v[0] += v[0] < 0.0 ? -norm : norm;
        double v_squared = 0.0;
        for (double x : v) v_squared += x * x;
        if (!(v_squared > 0.0)) continue;
        for (std::size_t j = k; j < n; ++j) {
            double dot = 0.0;
            for (std::size_t i = k; i < n; ++i) dot += v[i - k] * a[i][j];
            const double scale = 2.0 * dot / v_squared;
            for (std::size_t i = k; i < n; ++i) a[i][j] -= scale * v[i - k];
        }
        for (std::size_t i = 0; i < n; ++i) {
            double dot = 0.0;
            for (std::size_t l = k; l < n; ++l) dot += q[i][l] * v[l - k];
            const double scale = 2.0 * dot / v_squared;
            for (std::size_t l = k; l < n; ++l) q[i][l] -= scale * v[l - k];
        }
    }
    return q;
}

interval_matrix inverse_of_orthogonal(const point_matrix& q)
{
    const std::size_t n = q.size();
    const interval_matrix qt = transposed(q);
    // Q^T Q = I - E, so Q^-1 = (I - E)^-1 Q^T and, for |E| < 1,
    // |Q^-1 - Q^T| <= |E| |Q^T| / (1 - |E|), in the infinity norm, which
    // bounds every entry.
    interval_matrix e = product(qt, q);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) e[i][j] = interval(i == j ? 1.0 : 0.0) - e[i][j];
    const double e_norm = infinity_norm(e);
    if (!(e_norm < 1.0)) return interval_matrix(n, interval_vector(n, interval::EMPTY()));
    const interval bound = interval(e_norm) * interval(infinity_norm(qt)) / (interval(1.0) - interval(e_norm));
    const interval spread(-bound.sup(), bound.sup());
    interval_matrix inverse = qt;
    for (interval_vector& row : inverse)
        for (interval& x : row) x = x + spread;
    return inverse;
}

lohner_set::lohner_set(const domain& box, std::vector<std::string> names) : names_(std::move(names))
{
    const std::size_t n = names_.size();
    frame_.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        const interval x = box.at_or_zero(names_[i]);
        centre_.push_back(x.mid());
        coordinates_.push_back(x - interval(centre_.back()));
        frame_[i][i] = 1.0;
        hull_[names_[i]] = x;
    }
}

bool lohner_set::advance(const interval_vector& y, const interval_matrix& J, const domain& image)
{
    const std::size_t n = names_.size();
    // x' = y' + J' A r for some y' in y, J' in J, r in R; with the new centre
    // c' and the new frame Q, x' = c' + Q (Q^-1 (y' - c') + Q^-1 J' A r).
    std::vector<double> centre(n);
    interval_vector offset(n);
    for (std::size_t i = 0; i < n; ++i) {
        centre[i] = y[i].mid();
        offset[i] = y[i] - interval(centre[i]);
    }
    const interval_matrix moved_frame = product(J, frame_);
    const point_matrix moved_frame_midpoint = midpoint(moved_frame);
    const point_matrix frame =
        orthogonal_factor(moved_frame_midpoint, columns_by_extent(moved_frame_midpoint, coordinates_));
    const interval_matrix inverse = inverse_of_orthogonal(frame);
    interval_vector coordinates = product(product(inverse, moved_frame), coordinates_);
    const interval_vector local_error = product(inverse, offset);
    for (std::size_t i = 0; i < n; ++i) coordinates[i] = coordinates[i] + local_error[i];

    const interval_vector in_frame = product(to_interval(frame), coordinates);
    const interval_vector in_old_frame = product(moved_frame, coordinates_);
    domain hull;
    for (std::size_t i = 0; i < n; ++i) {
        interval x = intersect(interval(centre[i]) + in_frame[i], y[i] + in_old_frame[i]);
        const auto other = image.find(names_[i]);
        if (other != image.end()) x = intersect(x, other->second);
        if (!is_bounded(x) || !is_bounded(coordinates[i])) return false;
        hull[names_[i]] = x;
    }
    centre_ = std::move(centre);
    frame_ = frame;
    coordinates_ = std::move(coordinates);
    hull_ = std::move(hull);
    return true;
}

} // namespace occlp
