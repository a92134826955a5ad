#include "occlp/bracket/direct_transcription.h"

#include <IpIpoptApplication.hpp>
#include <IpTNLP.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "occlp/expression/point_function.h"

namespace occlp {

namespace {

// The data and their first derivatives as functions of the point
// (t, x_1 ... x_n, u_1 ... u_m), in doubles.
struct derived_data {
    std::size_t n = 0, m = 0;
    std::vector<point_function> f, l_and_m;
    // d[e][v]: the derivative of datum e (f_1 ... f_n, then l, then the
    // terminal cost) in variable v of the point.
    std::vector<std::vector<point_function>> d;
    // dd[e][a][b]: the second derivative of datum e in the a-th and b-th of
    // (x, u), b <= a.
    std::vector<std::vector<std::vector<point_function>>> dd;
    // dt[e][v]: the derivative of datum e's time derivative in variable v
    // of the point (v = 0 the second time derivative): a free final time
    // moves the time of every point.
    std::vector<std::vector<point_function>> dt;

    explicit derived_data(const control_problem& P) : n(P.states.size()), m(P.controls().size())
    {
        std::vector<std::string> names{time_variable};
        for (const state_variable& x : P.states) names.push_back(x.name);
        for (const control_variable& u : P.controls()) names.push_back(u.name);
        std::vector<expression> data;
        for (const state_variable& x : P.states) data.push_back(x.dynamics);
        data.push_back(P.running_cost);
        data.push_back(P.terminal_cost);
        for (std::size_t e = 0; e < data.size(); ++e) {
            (e < n ? f : l_and_m).emplace_back(data[e], names);
            std::vector<point_function> row;
            std::vector<std::vector<point_function>> second;
            std::vector<point_function> in_time;
            for (std::size_t v = 0; v < names.size(); ++v) {
                expression first = data[e].derive(names[v]);
                row.emplace_back(first, names);
                if (v == 0) {
                    for (const std::string& w : names) in_time.emplace_back(first.derive(w), names);
                    continue;
                }
                second.emplace_back();
                for (std::size_t w = 1; w <= v; ++w) second.back().emplace_back(first.derive(names[w]), names);
            }
            d.push_back(std::move(row));
            dd.push_back(std::move(second));
            dt.push_back(std::move(in_time));
        }
    }
    std::size_t width() const { return 1 + n + m; }
};

constexpr double simpson[3] = {1.0, 4.0, 1.0};
constexpr double smoothing_weight = 1e-7;
constexpr double midpoint_weights[3] = {1.0, 0.0, -1.0};

// Hermite-Simpson collocation on the mesh 0 = s_0 < ... < s_N = 1 of [0, T]
// (shares of T): point p is node p / 2 when even, the middle of interval
// (p - 1) / 2 when odd; each point carries x then u. Per interval k and
// state i, the rows 2 n k + i (the defect of Simpson's rule) and
// 2 n k + n + i (the midpoint's Hermite interpolation).
class collocation_nlp : public Ipopt::TNLP {
public:
    collocation_nlp(const control_problem& P, const derived_data& data, std::vector<double> mesh,
                    std::vector<double> guess, deadline until, double margin)
        : P_(P), D_(data), s_(std::move(mesh)), guess_(std::move(guess)), until_(until), margin_(margin)
    {
        N_ = s_.size() - 1;
        points_ = 2 * N_ + 1;
        stride_ = D_.n + D_.m;
        for (std::size_t p = 0; p < points_; ++p)
            sigma_.push_back(p % 2 ? 0.5 * (s_[p / 2] + s_[p / 2 + 1]) : s_[p / 2]);
    }

    std::size_t unknowns() const { return points_ * stride_ + (P_.earliest_end ? 1 : 0); }
    std::size_t index(std::size_t p, std::size_t j) const { return p * stride_ + j; }
    double final_time(const double* z) const { return P_.earliest_end ? z[points_ * stride_] : P_.horizon; }
    const std::vector<double>& solution() const { return solution_; }
    double violation() const { return violation_; }
    const std::vector<double>& shares() const { return sigma_; }

    bool get_nlp_info(Ipopt::Index& n, Ipopt::Index& m, Ipopt::Index& nnz_jac_g, Ipopt::Index& nnz_h_lag,
                      IndexStyleEnum& index_style) override
    {
        n = static_cast<Ipopt::Index>(unknowns());
        m = static_cast<Ipopt::Index>(2 * D_.n * N_);
        nnz_jac_g = m * static_cast<Ipopt::Index>(row_entries());
        nnz_h_lag = static_cast<Ipopt::Index>(points_ * stride_ * (stride_ + 1) / 2 + (points_ - 1) * D_.m +
                                              (P_.earliest_end ? points_ * stride_ + 1 : 0));
        index_style = C_STYLE;
        return true;
    }

    bool get_bounds_info(Ipopt::Index, Ipopt::Number* x_l, Ipopt::Number* x_u, Ipopt::Index m, Ipopt::Number* g_l,
                         Ipopt::Number* g_u) override
    {
        const auto U = P_.controls();
        for (std::size_t p = 0; p < points_; ++p) {
            for (std::size_t i = 0; i < D_.n; ++i) {
                const state_variable& x = P_.states[i];
                // The margin asks no more than the start has: a state that
                // starts on its bound may stay there a while.
                const double keep = margin_ * x.bounds.width();
                double lo = std::min(x.bounds.inf() + keep, x.initial.inf()),
                       hi = std::max(x.bounds.sup() - keep, x.initial.sup());
                if (p == 0) {
                    lo = x.initial.inf();
                    hi = x.initial.sup();
                } else if (p + 1 == points_ && x.terminal.is_point()) {
                    lo = hi = x.terminal.inf();
                } else if (p + 1 == points_) {
                    // Inside the box by a little, so that an enclosure fits.
                    const double inside = 1e-7 * x.terminal.width();
                    lo = std::max(lo, x.terminal.inf() + inside);
                    hi = std::min(hi, x.terminal.sup() - inside);
                }
                x_l[index(p, i)] = lo;
                x_u[index(p, i)] = std::max(lo, hi);
            }
            for (std::size_t j = 0; j < D_.m; ++j) {
                x_l[index(p, D_.n + j)] = U[j].bounds.inf();
                x_u[index(p, D_.n + j)] = U[j].bounds.sup();
            }
        }
        if (P_.earliest_end) {
            x_l[points_ * stride_] = *P_.earliest_end;
            x_u[points_ * stride_] = P_.horizon;
        }
        std::fill(g_l, g_l + m, 0.0);
        std::fill(g_u, g_u + m, 0.0);
        return true;
    }

    bool get_starting_point(Ipopt::Index n, bool, Ipopt::Number* x, bool, Ipopt::Number*, Ipopt::Number*, Ipopt::Index,
                            bool, Ipopt::Number*) override
    {
        std::copy(guess_.begin(), guess_.begin() + n, x);
        return true;
    }

    bool eval_f(Ipopt::Index, const Ipopt::Number* z, bool new_x, Ipopt::Number& value) override
    {
        evaluate(z, new_x);
        const double T = final_time(z);
        value = terminal_;
        for (std::size_t k = 0; k < N_; ++k)
            for (int q = 0; q < 3; ++q) value += T * (s_[k + 1] - s_[k]) / 6 * simpson[q] * l_[2 * k + q];
        value += smoothing(z, nullptr);
        return std::isfinite(value);
    }

    bool eval_grad_f(Ipopt::Index n, const Ipopt::Number* z, bool new_x, Ipopt::Number* gradient) override
    {
        evaluate(z, new_x);
        std::fill(gradient, gradient + n, 0.0);
        const double T = final_time(z);
        const std::size_t w = D_.width();
        double dT = dterminal_[0];
        for (std::size_t k = 0; k < N_; ++k)
            for (int q = 0; q < 3; ++q) {
                const std::size_t p = 2 * k + q;
                const double ds = s_[k + 1] - s_[k], c = simpson[q] / 6;
                for (std::size_t j = 0; j < stride_; ++j) gradient[index(p, j)] += T * ds * c * dl_[p * w + 1 + j];
                dT += ds * c * (l_[p] + T * dl_[p * w] * sigma_[p]);
            }
        for (std::size_t i = 0; i < D_.n; ++i) gradient[index(points_ - 1, i)] += dterminal_[1 + i];
        smoothing(z, gradient);
        if (P_.earliest_end) gradient[points_ * stride_] = dT;
        return true;
    }

    bool eval_g(Ipopt::Index, const Ipopt::Number* z, bool new_x, Ipopt::Index, Ipopt::Number* g) override
    {
        evaluate(z, new_x);
        const double T = final_time(z);
        const std::size_t n = D_.n;
        for (std::size_t k = 0; k < N_; ++k) {
            const double h = T * (s_[k + 1] - s_[k]);
            for (std::size_t i = 0; i < n; ++i) {
                const double a = z[index(2 * k, i)], mid = z[index(2 * k + 1, i)], b = z[index(2 * k + 2, i)];
                const double fa = f_[2 * k * n + i], fm = f_[(2 * k + 1) * n + i], fb = f_[(2 * k + 2) * n + i];
                g[2 * n * k + i] = b - a - h / 6 * (fa + 4 * fm + fb);
                g[2 * n * k + n + i] = mid - 0.5 * (a + b) - h / 8 * (fa - fb);
            }
        }
        return true;
    }

    bool eval_jac_g(Ipopt::Index, const Ipopt::Number* z, bool new_x, Ipopt::Index, Ipopt::Index, Ipopt::Index* rows,
                    Ipopt::Index* columns, Ipopt::Number* values) override
    {
        const std::size_t n = D_.n, w = D_.width(), per_row = row_entries();
        if (!values) {
            std::size_t e = 0;
            for (std::size_t k = 0; k < N_; ++k)
                for (std::size_t r = 0; r < 2 * n; ++r) {
                    for (std::size_t q = 0; q < 3; ++q)
                        for (std::size_t j = 0; j < stride_; ++j) {
                            rows[e] = static_cast<Ipopt::Index>(2 * n * k + r);
                            columns[e++] = static_cast<Ipopt::Index>(index(2 * k + q, j));
                        }
                    if (P_.earliest_end) {
                        rows[e] = static_cast<Ipopt::Index>(2 * n * k + r);
                        columns[e++] = static_cast<Ipopt::Index>(points_ * stride_);
                    }
                }
            return true;
        }
        evaluate(z, new_x);
        const double T = final_time(z);
        constexpr double defect_identity[3] = {-1.0, 0.0, 1.0}, midpoint_identity[3] = {-0.5, 1.0, -0.5};
        for (std::size_t k = 0; k < N_; ++k) {
            const double ds = s_[k + 1] - s_[k], h = T * ds;
            for (std::size_t r = 0; r < 2 * n; ++r) {
                const bool defect = r < n;
                const std::size_t i = defect ? r : r - n;
                const double* weights = defect ? simpson : midpoint_weights;
                const double scale = defect ? 1.0 / 6 : 1.0 / 8;
                const double* identity = defect ? defect_identity : midpoint_identity;
                Ipopt::Number* out = values + (2 * n * k + r) * per_row;
                double dT = 0.0;
                for (std::size_t q = 0; q < 3; ++q) {
                    const std::size_t p = 2 * k + q;
                    const double* df = &df_[(p * n + i) * w];
                    for (std::size_t j = 0; j < stride_; ++j)
                        *out++ = -h * scale * weights[q] * df[1 + j] + (j == i ? identity[q] : 0.0);
                    dT -= scale * weights[q] * ds * (f_[p * n + i] + T * df[0] * sigma_[p]);
                }
                if (P_.earliest_end) *out = dT;
            }
        }
        return true;
    }

    // The Lagrangian's Hessian, block by block (a point's x and u), then for
    // a free final time its row: T scales every step and moves every
    // point's time.
    bool eval_h(Ipopt::Index, const Ipopt::Number* z, bool, Ipopt::Number sigma, Ipopt::Index,
                const Ipopt::Number* lambda, bool, Ipopt::Index, Ipopt::Index* rows, Ipopt::Index* columns,
                Ipopt::Number* values) override
    {
        const std::size_t n = D_.n, block = stride_ * (stride_ + 1) / 2;
        const std::size_t time_row = points_ * block + (points_ - 1) * D_.m;
        const std::size_t last = points_ * stride_; // T's index
        if (!values) {
            std::size_t e = 0;
            for (std::size_t p = 0; p < points_; ++p)
                for (std::size_t a = 0; a < stride_; ++a)
                    for (std::size_t b = 0; b <= a; ++b) {
                        rows[e] = static_cast<Ipopt::Index>(index(p, a));
                        columns[e++] = static_cast<Ipopt::Index>(index(p, b));
                    }
            // The smoothing's couplings of a control at neighbouring points.
            for (std::size_t p = 0; p + 1 < points_; ++p)
                for (std::size_t j = 0; j < D_.m; ++j) {
                    rows[e] = static_cast<Ipopt::Index>(index(p + 1, n + j));
                    columns[e++] = static_cast<Ipopt::Index>(index(p, n + j));
                }
            if (P_.earliest_end)
                for (std::size_t c = 0; c <= last; ++c) {
                    rows[e] = static_cast<Ipopt::Index>(last);
                    columns[e++] = static_cast<Ipopt::Index>(c);
                }
            return true;
        }
        std::fill(values, values + time_row + (P_.earliest_end ? last + 1 : 0), 0.0);
        const auto U = P_.controls();
        for (std::size_t p = 0; p + 1 < points_; ++p)
            for (std::size_t j = 0; j < D_.m; ++j) {
                const double c = 2 * sigma * smoothing_weight / (U[j].bounds.width() * U[j].bounds.width());
                const std::size_t diagonal = (n + j) * (n + j + 1) / 2 + n + j;
                values[p * block + diagonal] += c;
                values[(p + 1) * block + diagonal] += c;
                values[points_ * block + p * D_.m + j] = -c;
            }
        const double T = final_time(z);
        const std::size_t w = D_.width();
        std::vector<double> point(w);
        // per_T[e]: datum e's weight at the point over T (l, then f_1 ...
        // f_n: the Lagrangian is T per_T[e] e(T sigma_p, z_p) summed); the
        // terminal cost's weight is sigma, at the last point.
        std::vector<double> per_T(n + 1);
        for (std::size_t p = 0; p < points_; ++p) {
            std::fill(per_T.begin(), per_T.end(), 0.0);
            // The intervals that the point belongs to, and its place in each.
            for (std::size_t k = p == 0 ? 0 : (p - 1) / 2; k < N_ && 2 * k <= p; ++k) {
                const std::size_t q = p - 2 * k;
                if (q > 2) continue;
                const double ds = s_[k + 1] - s_[k];
                per_T[n] += sigma * ds / 6 * simpson[q];
                for (std::size_t i = 0; i < n; ++i)
                    per_T[i] -= lambda[2 * n * k + i] * ds / 6 * simpson[q] +
                                lambda[2 * n * k + n + i] * ds / 8 * midpoint_weights[q];
            }
            point[0] = T * sigma_[p];
            std::copy(z + index(p, 0), z + index(p, 0) + stride_, point.begin() + 1);
            Ipopt::Number* out = values + p * block;
            Ipopt::Number* coupling = values + time_row + index(p, 0);
            for (std::size_t e = 0; e < n + 2; ++e) {
                const bool terminal = e == n + 1;
                if (terminal && p + 1 != points_) continue;
                const double weight = terminal ? sigma : T * per_T[e];
                if (weight == 0.0) continue;
                if (terminal) point[0] = T;
                std::size_t slot = 0;
                for (std::size_t a = 0; a < stride_; ++a)
                    for (std::size_t b = 0; b <= a; ++b) out[slot++] += weight * D_.dd[e][a][b](point);
                if (!P_.earliest_end) continue;
                // d/dT of T per_T e(T sigma_p, z_p) is per_T (e + T sigma_p
                // e_t); of the terminal cost, its e_t.
                const double s = terminal ? 1.0 : sigma_[p];
                for (std::size_t a = 0; a < stride_; ++a)
                    coupling[a] += terminal ? sigma * D_.dt[e][1 + a](point)
                                            : per_T[e] * (D_.d[e][1 + a](point) + T * s * D_.dt[e][1 + a](point));
                values[time_row + last] +=
                    terminal ? sigma * D_.dt[e][0](point)
                             : per_T[e] * (2 * s * D_.d[e][0](point) + T * s * s * D_.dt[e][0](point));
            }
        }
        return true;
    }

    bool intermediate_callback(Ipopt::AlgorithmMode, Ipopt::Index, Ipopt::Number, Ipopt::Number, Ipopt::Number,
                               Ipopt::Number, Ipopt::Number, Ipopt::Number, Ipopt::Number, Ipopt::Number, Ipopt::Index,
                               const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override
    {
        return std::chrono::steady_clock::now() < until_;
    }

    void finalize_solution(Ipopt::SolverReturn, Ipopt::Index n, const Ipopt::Number* z, const Ipopt::Number*,
                           const Ipopt::Number*, Ipopt::Index m, const Ipopt::Number* g, const Ipopt::Number*,
                           Ipopt::Number, const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override
    {
        solution_.assign(z, z + n);
        violation_ = 0.0;
        for (Ipopt::Index r = 0; r < m; ++r) violation_ = std::max(violation_, std::fabs(g[r]));
        if (!std::isfinite(violation_)) violation_ = std::numeric_limits<double>::infinity();
    }

private:
    // A small penalty on the controls' steps from point to point, in units
    // of their ranges: on a singular arc (a control that enters linearly)
    // the collocation's controls ring from point to point at no cost, and
    // the control through them then costs far more than the collocation
    // says. It moves a smooth control by little, and the proof takes the
    // true cost. Its value, its gradient added when asked.
    double smoothing(const double* z, double* gradient) const
    {
        const auto U = P_.controls();
        double sum = 0.0;
        for (std::size_t p = 0; p + 1 < points_; ++p)
            for (std::size_t j = 0; j < D_.m; ++j) {
                const double range = U[j].bounds.width();
                const std::size_t a = index(p, D_.n + j), b = index(p + 1, D_.n + j);
                const double step = (z[b] - z[a]) / range;
                sum += smoothing_weight * step * step;
                if (gradient) {
                    gradient[b] += 2 * smoothing_weight * step / range;
                    gradient[a] -= 2 * smoothing_weight * step / range;
                }
            }
        return sum;
    }

    std::size_t row_entries() const { return 3 * stride_ + (P_.earliest_end ? 1 : 0); }

    // The data and their derivatives at every point of z, once per z.
    void evaluate(const double* z, bool new_x)
    {
        if (!new_x && evaluated_) return;
        evaluated_ = true;
        const std::size_t n = D_.n, w = D_.width();
        const double T = final_time(z);
        f_.resize(points_ * n);
        df_.resize(points_ * n * w);
        l_.resize(points_);
        dl_.resize(points_ * w);
        std::vector<double> point(w);
        for (std::size_t p = 0; p < points_; ++p) {
            point[0] = T * sigma_[p];
            std::copy(z + index(p, 0), z + index(p, 0) + stride_, point.begin() + 1);
            for (std::size_t i = 0; i < n; ++i) {
                f_[p * n + i] = D_.f[i](point);
                for (std::size_t v = 0; v < w; ++v) df_[(p * n + i) * w + v] = D_.d[i][v](point);
            }
            l_[p] = D_.l_and_m[0](point);
            for (std::size_t v = 0; v < w; ++v) dl_[p * w + v] = D_.d[n][v](point);
            if (p + 1 == points_) {
                point[0] = T;
                terminal_ = D_.l_and_m[1](point);
                dterminal_.resize(w);
                for (std::size_t v = 0; v < w; ++v) dterminal_[v] = D_.d[n + 1][v](point);
            }
        }
    }

    const control_problem& P_;
    const derived_data& D_;
    std::vector<double> s_, sigma_, guess_;
    deadline until_;
    double margin_;
    std::size_t N_ = 0, points_ = 0, stride_ = 0;
    bool evaluated_ = false;
    std::vector<double> f_, df_, l_, dl_, dterminal_;
    double terminal_ = 0.0;
    std::vector<double> solution_;
    double violation_ = std::numeric_limits<double>::infinity();
};

// The values of a piecewise-linear function of the share of [0, T] through
// (shares[p], values[p]), values being `stride` numbers a point.
std::vector<double> interpolated(const std::vector<double>& shares, const std::vector<double>& values,
                                 std::size_t stride, double at)
{
    const auto after = std::upper_bound(shares.begin(), shares.end(), at);
    const std::size_t b = std::min<std::size_t>(static_cast<std::size_t>(after - shares.begin()), shares.size() - 1);
    const std::size_t a = b == 0 ? 0 : b - 1;
    const double w = shares[b] > shares[a] ? std::clamp((at - shares[a]) / (shares[b] - shares[a]), 0.0, 1.0) : 0.0;
    std::vector<double> out(stride);
    for (std::size_t j = 0; j < stride; ++j)
        out[j] = values[a * stride + j] + w * (values[b * stride + j] - values[a * stride + j]);
    return out;
}

// The unknowns of a guess: its states simulated by the classical
// Runge-Kutta method through the points (their shares of T), the controls
// read there, all clamped into the bounds.
std::vector<double> unknowns_of_guess(const control_problem& P, const derived_data& D, const std::vector<double>& start,
                                      const time_control& guess, double T, const std::vector<double>& shares)
{
    const std::size_t n = D.n, m = D.m;
    const auto U = P.controls();
    const double scale = guess.final_time() / T;
    std::vector<double> x = start, point(D.width()), z;
    auto rates = [&](double t, const std::vector<double>& at) {
        point[0] = t;
        std::copy(at.begin(), at.end(), point.begin() + 1);
        const std::vector<double> u = guess.at(t * scale);
        std::copy(u.begin(), u.end(), point.begin() + 1 + static_cast<std::ptrdiff_t>(n));
        std::vector<double> dx(n);
        for (std::size_t i = 0; i < n; ++i) dx[i] = D.f[i](point);
        return dx;
    };
    for (std::size_t p = 0; p < shares.size(); ++p) {
        if (p > 0) {
            const int steps = 2;
            const double t0 = T * shares[p - 1], h = T * (shares[p] - shares[p - 1]) / steps;
            for (int s = 0; s < steps; ++s) {
                const double t = t0 + s * h;
                const auto k1 = rates(t, x);
                std::vector<double> y(n);
                for (std::size_t i = 0; i < n; ++i) y[i] = x[i] + h / 2 * k1[i];
                const auto k2 = rates(t + h / 2, y);
                for (std::size_t i = 0; i < n; ++i) y[i] = x[i] + h / 2 * k2[i];
                const auto k3 = rates(t + h / 2, y);
                for (std::size_t i = 0; i < n; ++i) y[i] = x[i] + h * k3[i];
                const auto k4 = rates(t + h, y);
                for (std::size_t i = 0; i < n; ++i) x[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const interval& X = P.states[i].bounds;
            if (!std::isfinite(x[i])) x[i] = X.mid();
            x[i] = std::clamp(x[i], X.inf(), X.sup());
            z.push_back(x[i]);
        }
        const std::vector<double> u = guess.at(T * shares[p] * scale);
        for (std::size_t j = 0; j < m; ++j) z.push_back(std::clamp(u[j], U[j].bounds.inf(), U[j].bounds.sup()));
    }
    if (P.earliest_end) z.push_back(T);
    return z;
}

// The intervals of a solved mesh to split: where a control or a state
// meets a bound at one of the interval's three points and not at another
// (a switch or a junction), first; then where a control bends the most
// (its midpoint's distance from the chord, a share of its range), above
// 1e-5. At most `budget` of them, in the mesh's order.
std::vector<std::size_t> intervals_to_split(const control_problem& P, const std::vector<double>& z, std::size_t N,
                                            std::size_t budget)
{
    const std::size_t n = P.states.size();
    const auto U = P.controls();
    const std::size_t stride = n + U.size();
    std::vector<std::pair<double, std::size_t>> scored;
    auto at_bound = [](double v, const interval& B, double share) {
        return v <= B.inf() + share * B.width() || v >= B.sup() - share * B.width();
    };
    for (std::size_t k = 0; k < N; ++k) {
        double score = 0.0;
        for (std::size_t j = 0; j < stride; ++j) {
            const bool control = j >= n;
            const interval& B = control ? U[j - n].bounds.inside : P.states[j].bounds.inside;
            const double a = z[2 * k * stride + j], mid = z[(2 * k + 1) * stride + j], b = z[(2 * k + 2) * stride + j];
            const double share = control ? 1e-6 : 1e-4;
            const int touching = at_bound(a, B, share) + at_bound(mid, B, share) + at_bound(b, B, share);
            if (touching > 0 && touching < 3) score = std::max(score, 1.0);
            if (control) score = std::max(score, std::fabs(mid - 0.5 * (a + b)) / B.width());
        }
        if (score > 1e-5) scored.emplace_back(score, k);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scored.size() > budget) scored.resize(budget);
    std::vector<std::size_t> split;
    for (const auto& entry : scored) split.push_back(entry.second);
    std::sort(split.begin(), split.end());
    return split;
}

// Linear pieces per collocation interval: they follow the parabola through
// the control's three values there, far closer to the control that
// Simpson's rule integrates than the two chords.
constexpr int pieces_per_interval = 4;

// The control on the pieces of the mesh and its start, as the proof takes
// them: on each interval, linear between the parabola's values at its
// quarters, clamped into the bounds (the parabola may pass them at a
// switch).
found_control control_of(const control_problem& P, const std::vector<double>& z, const std::vector<double>& shares,
                         double T)
{
    const std::size_t n = P.states.size(), m = P.controls().size(), stride = n + m;
    const auto U = P.controls();
    found_control found;
    found.start.assign(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> times{0.0};
    std::vector<std::vector<double>> values{std::vector<double>(z.begin() + static_cast<std::ptrdiff_t>(n),
                                                                z.begin() + static_cast<std::ptrdiff_t>(stride))};
    for (std::size_t p = 0; p + 2 < shares.size(); p += 2) {
        for (int q = 1; q <= pieces_per_interval; ++q) {
            const double theta = static_cast<double>(q) / pieces_per_interval;
            const double w0 = 2 * (theta - 0.5) * (theta - 1), w1 = -4 * theta * (theta - 1),
                         w2 = 2 * theta * (theta - 0.5);
            std::vector<double> u(m);
            for (std::size_t j = 0; j < m; ++j) {
                const double v =
                    w0 * z[p * stride + n + j] + w1 * z[(p + 1) * stride + n + j] + w2 * z[(p + 2) * stride + n + j];
                u[j] = std::clamp(v, U[j].bounds.inf(), U[j].bounds.sup());
            }
            const bool last = p + 3 == shares.size() && q == pieces_per_interval;
            times.push_back(last ? T : T * (shares[p] + theta * (shares[p + 2] - shares[p])));
            values.push_back(u);
        }
    }
    found.control = on_time_grid(P, through_nodes(times, values));
    for (std::size_t i = 0; i < n; ++i) {
        const decimal_interval& X0 = P.states[i].initial;
        found.start[i] = X0.is_point() ? X0.inf() : std::clamp(found.start[i], X0.inf(), X0.sup());
    }
    return found;
}

// The simulated cost and misses of a found control (as the shooting search
// measures them).
void simulate(const control_problem& P, found_control& found)
{
    const int steps = std::max(4, 4096 / static_cast<int>(std::max<std::size_t>(1, found.control.pieces())));
    const simulated_path path = simulate_control(P, found.start, found.control, steps);
    found.simulated_cost = path.cost;
    found.terminal_miss = found.bound_miss = 0.0;
    for (const auto& x : path.states)
        for (std::size_t i = 0; i < P.states.size(); ++i) {
            const interval& X = P.states[i].bounds;
            found.bound_miss = std::max({found.bound_miss, X.inf() - x[i], x[i] - X.sup()});
        }
    for (std::size_t i = 0; i < P.states.size(); ++i) {
        const interval& box = P.states[i].terminal;
        const double end = path.states.back()[i];
        if (box.isPoint())
            found.terminal_miss = std::max(found.terminal_miss, std::fabs(end - box.inf()));
        else
            found.bound_miss = std::max({found.bound_miss, box.inf() - end, end - box.sup()});
    }
    if (!std::isfinite(found.simulated_cost)) found.simulated_cost = std::numeric_limits<double>::infinity();
}

} // namespace

bool worth_proving(const found_control& c) { return c.terminal_miss < 1e-3 && c.bound_miss <= 0.0; }

std::optional<found_control> collocation_search(const control_problem& P, const std::vector<double>& start,
                                                const time_control& guess, const collocation_options& options)
{
    if (guess.pieces() == 0 || start.size() != P.states.size() || options.first_intervals < 1) return std::nullopt;
    std::optional<found_control> best;
    try {
        const derived_data data(P);
        Ipopt::SmartPtr<Ipopt::IpoptApplication> app = IpoptApplicationFactory();
        app->Options()->SetIntegerValue("print_level", 0);
        app->Options()->SetStringValue("sb", "yes");
        app->Options()->SetStringValue("hessian_approximation", "exact");
        app->Options()->SetStringValue("mu_strategy", "adaptive");
        app->Options()->SetNumericValue("tol", 1e-10);
        app->Options()->SetNumericValue("acceptable_tol", 1e-8);
        app->Options()->SetNumericValue("constr_viol_tol", 1e-11);
        app->Options()->SetIntegerValue("max_iter", 3000);
        if (app->Initialize() != Ipopt::Solve_Succeeded) return std::nullopt;

        std::vector<double> mesh;
        const std::size_t first = static_cast<std::size_t>(options.first_intervals);
        for (std::size_t k = 0; k <= first; ++k) mesh.push_back(static_cast<double>(k) / static_cast<double>(first));
        double T = P.earliest_end ? std::clamp(guess.final_time(), *P.earliest_end, P.horizon) : P.horizon;
        std::vector<double> shares;
        for (std::size_t p = 0; p < 2 * first + 1; ++p)
            shares.push_back(p % 2 ? 0.5 * (mesh[p / 2] + mesh[p / 2 + 1]) : mesh[p / 2]);
        std::vector<double> z = unknowns_of_guess(P, data, start, guess, T, shares);
        int stalls = 0;
        for (int round = 0; round <= options.refinements; ++round) {
            if (std::chrono::steady_clock::now() >= options.until) break;
            // Ipopt holds the problem by its own reference count.
            Ipopt::SmartPtr<collocation_nlp> nlp =
                new collocation_nlp(P, data, mesh, z, options.until, options.bound_margin);
            app->OptimizeTNLP(Ipopt::SmartPtr<Ipopt::TNLP>(GetRawPtr(nlp)));
            if (nlp->solution().empty() || !(nlp->violation() < 1e-6)) break;
            z = nlp->solution();
            shares = nlp->shares();
            T = nlp->final_time(z.data());
            found_control found = control_of(P, z, shares, T);
            simulate(P, found);
            found.pieces = static_cast<int>(found.control.pieces());
            found.stopped_because = "Ipopt on " + std::to_string(mesh.size() - 1) + " collocation intervals";
            // A finer mesh is the closer to the problem: its control is kept
            // (where it misses a fixed end, a coarser one may only seem
            // cheaper).
            // A free end whose cost no longer falls twice in a row: finer
            // meshes give no more. Once may be a switch that a coarse
            // interval still holds, the collocation's optimum drawn by the
            // interval's parabola, which the next split resolves (a rocket's
            // engine cut where the fuel runs out).
            const bool stalled =
                best && found.terminal_miss == 0.0 && best->terminal_miss == 0.0 &&
                !(found.simulated_cost < best->simulated_cost - 1e-12 * (1.0 + std::fabs(found.simulated_cost)));
            if (!best || worth_proving(found) || !worth_proving(*best)) best = found;
            stalls = stalled ? stalls + 1 : 0;
            if (stalls == 2) break;
            // The next mesh: the flagged intervals halved, the solution read
            // on it as the next guess.
            const std::size_t N = mesh.size() - 1;
            const std::size_t budget = static_cast<std::size_t>(options.most_intervals) > N
                                           ? static_cast<std::size_t>(options.most_intervals) - N
                                           : 0;
            std::vector<std::size_t> split = intervals_to_split(P, z, N, budget);
            // A smooth control whose simulation misses a fixed end by more
            // than the shooting mends:
            // every interval halved, while the budget allows.
            if (split.empty() && !worth_proving(found) && budget >= N)
                for (std::size_t k = 0; k < N; ++k) split.push_back(k);
            if (split.empty()) break;
            std::vector<double> finer{0.0};
            for (std::size_t k = 0, next = 0; k < N; ++k) {
                if (next < split.size() && split[next] == k) {
                    finer.push_back(0.5 * (mesh[k] + mesh[k + 1]));
                    ++next;
                }
                finer.push_back(mesh[k + 1]);
            }
            std::vector<double> finer_shares, finer_z;
            const std::size_t stride = data.n + data.m;
            for (std::size_t p = 0; p < 2 * (finer.size() - 1) + 1; ++p) {
                const double at = p % 2 ? 0.5 * (finer[p / 2] + finer[p / 2 + 1]) : finer[p / 2];
                finer_shares.push_back(at);
                for (const double v : interpolated(shares, z, stride, at)) finer_z.push_back(v);
            }
            if (P.earliest_end) finer_z.push_back(T);
            mesh = finer;
            shares = finer_shares;
            z = finer_z;
        }
    } catch (const std::exception&) {
        // Data the compiled functions cannot take: no control from here.
    }
    return best;
}

} // namespace occlp
