#include "chebyshev_series.h"

#include <algorithm>
#include <stdexcept>

chebyshev_series::chebyshev_series(double a, double b) : a_(a), b_(b)
{
    if (!(a < b)) throw std::invalid_argument("chebyshev_series: the interval is empty or a point");
}

chebyshev_series chebyshev_series::basis(double a, double b, int k)
{
    chebyshev_series T(a, b);
    T.coefficients_.assign(static_cast<std::size_t>(k) + 1, interval(0.0));
    T.coefficients_[k] = interval(1.0);
    return T;
}

interval chebyshev_series::clenshaw(const interval& x) const
{
    if (coefficients_.empty()) return interval(0.0);
    const interval s = (interval(2.0) * x - interval(a_) - interval(b_)) / (interval(b_) - interval(a_));
    // b_k = c_k + 2 s b_{k+1} - b_{k+2}; the sum is c_0 + s b_1 - b_2.
    interval next(0.0), after(0.0);
    for (std::size_t k = coefficients_.size() - 1; k >= 1; --k) {
        const interval current = coefficients_[k] + interval(2.0) * s * next - after;
        after = next;
        next = current;
    }
    return coefficients_[0] + s * next - after;
}

interval chebyshev_series::operator()(const interval& x) const
{
    const interval direct = clenshaw(x);
    if (x.isPoint() || x.isEmpty() || degree() < 1) return direct;
    const double m = x.mid();
    return intersect(direct, clenshaw(interval(m)) + derivative().clenshaw(x) * (x - interval(m)));
}

chebyshev_series chebyshev_series::derivative() const
{
    chebyshev_series d(a_, b_);
    const int n = degree();
    if (n < 1) return d;
    // With f = sum c_k T_k: d_{k-1} = d_{k+1} + 2 k c_k from the top, d_0
    // halved; then ds/dx = 2 / (b - a).
    std::vector<interval> c(static_cast<std::size_t>(n) + 1, interval(0.0));
    for (int k = n; k >= 1; --k)
        c[k - 1] = (k + 1 <= n ? c[k + 1] : interval(0.0)) + interval(2.0 * k) * coefficients_[k];
    c[0] = c[0] / interval(2.0);
    c.resize(static_cast<std::size_t>(n));
    const interval scale = interval(2.0) / (interval(b_) - interval(a_));
    for (interval& ck : c) ck = ck * scale;
    d.coefficients_ = std::move(c);
    return d;
}

chebyshev_series& chebyshev_series::add(const interval& y, const chebyshev_series& g)
{
    if (g.a_ != a_ || g.b_ != b_) throw std::invalid_argument("chebyshev_series: series on different intervals");
    if (coefficients_.size() < g.coefficients_.size()) coefficients_.resize(g.coefficients_.size(), interval(0.0));
    for (std::size_t k = 0; k < g.coefficients_.size(); ++k)
        coefficients_[k] = coefficients_[k] + y * g.coefficients_[k];
    return *this;
}
