#include "occlp/bracket/control_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlopt.h>

#include "occlp/expression/point_function.h"

namespace occlp {

namespace {

// The problem's data as functions of (t, x_1 ... x_n, u_1 ... u_m), in
// doubles, and the classical Runge-Kutta method on them.
class point_model {
public:
    explicit point_model(const control_problem& P) : P_(P), n_(P.states.size()), m_(P.controls().size())
    {
        std::vector<std::string> names{time_variable};
        for (const state_variable& x : P.states) names.push_back(x.name);
        for (const control_variable& u : P.controls()) names.push_back(u.name);
        for (const state_variable& x : P.states) f_.emplace_back(x.dynamics, names);
        l_ = point_function(P.running_cost, names);
        m_cost_ = point_function(P.terminal_cost, names);
        for (const inequality_constraint& c : P.path_constraints) path_.emplace_back(c.at_least_zero, names);
        for (const inequality_constraint& c : P.terminal_constraints) terminal_.emplace_back(c.at_least_zero, names);
        for (const integral_constraint& c : P.integral_constraints) integrands_.emplace_back(c.integrand, names);
        point_.resize(1 + n_ + m_);
    }

    std::size_t states() const { return n_; }
    std::size_t controls() const { return m_; }
    // A point (t, x, u) as the constraints read it.
    std::size_t point_size() const { return 1 + n_ + m_; }
    double path_constraint(std::size_t c, const double* point) const { return path_[c](point); }
    double terminal_constraint(std::size_t c, const double* point) const { return terminal_[c](point); }

    struct outcome {
        std::vector<double> end;
        double cost = 0.0;
        double bound_miss = 0.0;         // the largest distance outside the state bounds
        double bound_penalty = 0.0;      // the integral of its square, in half widths
        std::vector<double> integrals;   // of the integral constraints' integrands
        std::vector<double> final_point; // (T, x(T), u(T))
    };

    // `steps` Runge-Kutta steps per piece; `path`, when given, receives the
    // times and the states after every step, `visited` the points (t, x, u)
    // at the start and after every step one after the other (point_size() a
    // point, kept in one block: the search asks for them at every
    // evaluation).
    outcome run(const std::vector<double>& start, const time_control& control, int steps,
                simulated_path* path = nullptr, std::vector<double>* visited = nullptr)
    {
        outcome out;
        std::vector<double> x = start, k1(n_), k2(n_), k3(n_), k4(n_), y(n_);
        if (path) {
            path->times.push_back(0.0);
            path->states.push_back(x);
        }
        double cost = 0.0;
        const std::size_t r = integrands_.size();
        std::vector<double> integrals(r, 0.0), q1(r), q2(r), q3(r), q4(r);
        auto visit = [&](double t, const std::vector<double>& u) {
            if (!visited) return;
            visited->push_back(t);
            visited->insert(visited->end(), x.begin(), x.end());
            visited->insert(visited->end(), u.begin(), u.end());
        };
        if (control.pieces() > 0) visit(0.0, control.at_start[0]);
        for (std::size_t k = 0; k < control.pieces(); ++k) {
            const double t0 = control.times[k], d = control.times[k + 1] - t0, h = d / steps;
            const auto& a = control.at_start[k];
            const auto& b = control.at_end[k];
            auto rates = [&](double s, const std::vector<double>& at, std::vector<double>& dx,
                             std::vector<double>& dq) {
                point_[0] = t0 + s;
                for (std::size_t i = 0; i < n_; ++i) point_[1 + i] = at[i];
                // A piece of no length (a free final time at 0) reads its
                // start: 0 / 0 would make every state NaN, which the misses'
                // maxima then take for 0.
                const double w = d > 0.0 ? s / d : 0.0;
                for (std::size_t j = 0; j < m_; ++j) point_[1 + n_ + j] = a[j] + w * (b[j] - a[j]);
                for (std::size_t i = 0; i < n_; ++i) dx[i] = f_[i](point_);
                for (std::size_t i = 0; i < r; ++i) dq[i] = integrands_[i](point_);
                return l_(point_);
            };
            for (int step = 0; step < steps; ++step) {
                const double s = step * h;
                const double c1 = rates(s, x, k1, q1);
                for (std::size_t i = 0; i < n_; ++i) y[i] = x[i] + h / 2 * k1[i];
                const double c2 = rates(s + h / 2, y, k2, q2);
                for (std::size_t i = 0; i < n_; ++i) y[i] = x[i] + h / 2 * k2[i];
                const double c3 = rates(s + h / 2, y, k3, q3);
                for (std::size_t i = 0; i < n_; ++i) y[i] = x[i] + h * k3[i];
                const double c4 = rates(s + h, y, k4, q4);
                for (std::size_t i = 0; i < n_; ++i) x[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
                cost += h / 6 * (c1 + 2 * c2 + 2 * c3 + c4);
                for (std::size_t i = 0; i < r; ++i) integrals[i] += h / 6 * (q1[i] + 2 * q2[i] + 2 * q3[i] + q4[i]);
                for (std::size_t i = 0; i < n_; ++i) {
                    const interval& X = P_.states[i].bounds;
                    const double miss = std::max({0.0, X.inf() - x[i], x[i] - X.sup()});
                    const double share = miss / (0.5 * X.width());
                    out.bound_miss = std::max(out.bound_miss, miss);
                    out.bound_penalty += h * share * share;
                }
                if (path) {
                    path->times.push_back(t0 + s + h);
                    path->states.push_back(x);
                }
                std::vector<double> u(m_);
                for (std::size_t j = 0; j < m_; ++j) u[j] = a[j] + (d > 0.0 ? (s + h) / d : 0.0) * (b[j] - a[j]);
                visit(t0 + s + h, u);
            }
        }
        point_[0] = control.final_time();
        for (std::size_t i = 0; i < n_; ++i) point_[1 + i] = x[i];
        if (control.pieces() > 0)
            for (std::size_t j = 0; j < m_; ++j) point_[1 + n_ + j] = control.at_end.back()[j];
        out.cost = cost + m_cost_(point_);
        out.end = x;
        out.integrals = integrals;
        out.final_point = point_;
        if (path) path->cost = out.cost;
        return out;
    }

private:
    const control_problem& P_;
    std::size_t n_, m_;
    std::vector<point_function> f_;
    point_function l_, m_cost_;
    std::vector<point_function> path_, terminal_, integrands_;
    std::vector<double> point_;
};

// How the controls are laid out in time: continuous through K + 1 nodes
// (evenly spaced, or at shares of [0, T] given), or K pieces with their own
// values at both ends and their ends free (switching times, where the
// optimal control jumps).
enum class layout { even_nodes, free_knots };

// The pieces of c where a control moves by more than a fifth of its range:
// jumps, which continuous pieces can only draw as ramps.
std::vector<std::size_t> jumps_of(const control_problem& P, const time_control& c)
{
    const auto U = P.controls();
    std::vector<std::size_t> jumps;
    for (std::size_t k = 0; k < c.pieces(); ++k)
        for (std::size_t j = 0; j < U.size(); ++j)
            if (std::fabs(c.at_end[k][j] - c.at_start[k][j]) > 0.2 * U[j].bounds.width()) {
                jumps.push_back(k);
                break;
            }
    return jumps;
}

// The sides of the state bounds that the search keeps as constraints, and
// how far inside, as a share of each bound's width.
struct kept_bounds {
    double margin = 0.0;
    struct side {
        std::size_t state;
        bool upper;
    };
    std::vector<side> sides;
};

// The sides that a path from x0 under c comes within a tenth of the width
// of, or passes: the ones an active bound may reach while the search moves
// the control; the penalty keeps it from the others.
std::vector<kept_bounds::side> sides_near(const control_problem& P, point_model& model, const std::vector<double>& x0,
                                          const time_control& c)
{
    std::vector<double> visited;
    model.run(x0, c, 16, nullptr, &visited);
    const std::size_t n = P.states.size(), stride = model.point_size();
    std::vector<kept_bounds::side> sides;
    for (std::size_t i = 0; i < n; ++i) {
        const interval& X = P.states[i].bounds;
        bool low = false, high = false;
        for (std::size_t step = 0; step < visited.size() / stride; ++step) {
            const double x = visited[step * stride + 1 + i];
            low = low || x < X.inf() + 0.1 * X.width();
            high = high || x > X.sup() - 0.1 * X.width();
        }
        if (!(X.width() > 0.0)) continue;
        if (low) sides.push_back({i, false});
        if (high) sides.push_back({i, true});
    }
    return sides;
}

// Whether e reads one of the states.
bool reads_a_state(const control_problem& P, const expression& e)
{
    for (const Node& node : e.arbre)
        if (node.type == 'V')
            for (const state_variable& x : P.states)
                if (node.nom == x.name) return true;
    return false;
}

} // namespace

double range_width(const control_problem& P, const expression& e)
{
    domain box;
    box[time_variable] = interval(0.0, P.horizon);
    for (const state_variable& x : P.states) box[x.name] = x.bounds;
    for (const control_variable& u : P.controls()) box[u.name] = u.bounds;
    const double width = e.Evalue(box).width();
    return std::isfinite(width) && width > 0.0 ? width : 1.0;
}

namespace {

// The largest double that does not exceed a budget's decimal.
double largest_double_within(const decimal_interval& budget)
{
    return budget.inside.isEmpty() ? budget.around.inf() : budget.inside.sup();
}

// The unknowns of the transcription for K pieces: the controls (at the
// nodes, or at both ends of each piece), the free components of the start,
// the final time when it is free, the inner ends of the pieces as shares of
// it when they are free. With kept bounds, those sides are constraints at
// every step of the simulation (its steps four times finer); the others,
// or all without, a penalty outside them. The path constraints are
// constraints at every step (those that read no state at the ends of each
// piece, where a constraint convex in the controls holds on the whole
// line), the terminal and integral constraints at the end, each kept by
// `constraint_margin` of its range's width. NLopt moves the unknowns
// scaled to [-1, 1], so that a narrow box and a wide one are alike to it.
class transcription {
public:
    transcription(const control_problem& P, point_model& model, int pieces, layout kind, deadline until,
                  std::optional<kept_bounds> kept = std::nullopt, double constraint_margin = 1e-7,
                  std::vector<double> node_shares = {})
        : P_(P), model_(model), K_(pieces), free_knots_(kind == layout::free_knots), until_(until), kept_(kept),
          constraint_margin_(constraint_margin), node_shares_(std::move(node_shares))
    {
        if (node_shares_.empty())
            for (int k = 1; k < K_; ++k) node_shares_.push_back(static_cast<double>(k) / K_);
        for (const inequality_constraint& c : P.path_constraints) {
            path_scale_.push_back(range_width(P, c.at_least_zero));
            path_reads_state_.push_back(reads_a_state(P, c.at_least_zero));
            steps_kept_ = steps_kept_ || path_reads_state_.back();
        }
        for (const inequality_constraint& c : P.terminal_constraints)
            terminal_scale_.push_back(range_width(P, c.at_least_zero));
        for (const integral_constraint& c : P.integral_constraints)
            integral_scale_.push_back(P.horizon * range_width(P, c.integrand));
        const auto U = P.controls();
        for (int k = 0; k < value_slots(); ++k)
            for (const control_variable& u : U) {
                lower_.push_back(u.bounds.inf());
                upper_.push_back(u.bounds.sup());
            }
        for (std::size_t i = 0; i < P.states.size(); ++i)
            if (!P.states[i].initial.is_point()) {
                free_start_.push_back(i);
                lower_.push_back(P.states[i].initial.inf());
                upper_.push_back(P.states[i].initial.sup());
            }
        if (P.earliest_end) {
            lower_.push_back(*P.earliest_end);
            upper_.push_back(P.horizon);
        }
        if (free_knots_)
            for (int k = 1; k < K_; ++k) {
                lower_.push_back(shortest_share);
                upper_.push_back(1.0 - shortest_share);
            }
        for (std::size_t i = 0; i < P.states.size(); ++i) {
            const state_variable& x = P.states[i];
            if (x.terminal.is_point())
                fixed_.push_back(i);
            else if (x.terminal.inf() > x.bounds.inf() || x.terminal.sup() < x.bounds.sup())
                boxed_.push_back(i);
        }
        for (std::size_t i = 0; i < lower_.size(); ++i) half_.push_back(0.5 * (upper_[i] - lower_[i]));
    }

    // The unknowns scaled to [-1, 1] (a bound that is a point stays 0),
    // and back.
    std::vector<double> scaled(const std::vector<double>& theta) const
    {
        std::vector<double> sigma(theta.size());
        for (std::size_t i = 0; i < theta.size(); ++i)
            sigma[i] = half_[i] > 0.0 ? std::clamp((theta[i] - lower_[i]) / half_[i] - 1.0, -1.0, 1.0) : 0.0;
        return sigma;
    }
    std::vector<double> unscaled(const double* sigma) const
    {
        std::vector<double> theta(lower_.size());
        for (std::size_t i = 0; i < theta.size(); ++i)
            theta[i] =
                half_[i] > 0.0 ? std::clamp(lower_[i] + (sigma[i] + 1.0) * half_[i], lower_[i], upper_[i]) : lower_[i];
        return theta;
    }
    // d theta_i / d sigma_i.
    double half_width(std::size_t i) const { return half_[i]; }

    std::size_t unknowns() const { return lower_.size(); }
    const std::vector<double>& lower() const { return lower_; }
    const std::vector<double>& upper() const { return upper_; }
    std::size_t equalities() const { return fixed_.size(); }
    // The terminal box's sides, the pieces' order, then the kept sides of
    // the state bounds after every step.
    std::size_t inequalities() const
    {
        const std::size_t points = 1 + static_cast<std::size_t>(K_ * steps_per_piece());
        std::size_t path_rows = 0;
        for (const bool reads_state : path_reads_state_) path_rows += reads_state ? points : 2 * K_;
        return 2 * boxed_.size() + (free_knots_ ? std::max(K_ - 2, 0) : 0) +
               (kept_ ? kept_->sides.size() : 0) * (points - 1) + path_rows + P_.terminal_constraints.size() +
               P_.integral_constraints.size();
    }

    double final_time(const double* theta) const { return P_.earliest_end ? theta[time_index()] : P_.horizon; }

    std::vector<double> start(const double* theta) const
    {
        std::vector<double> x0;
        for (const state_variable& x : P_.states) x0.push_back(x.initial.inf());
        const std::size_t first = value_slots() * model_.controls();
        for (std::size_t f = 0; f < free_start_.size(); ++f) x0[free_start_[f]] = theta[first + f];
        return x0;
    }

    time_control control(const double* theta) const
    {
        const std::size_t m = model_.controls();
        const std::vector<double> times = knots(theta);
        if (!free_knots_) {
            std::vector<std::vector<double>> values;
            for (int k = 0; k <= K_; ++k) values.emplace_back(theta + k * m, theta + (k + 1) * m);
            return through_nodes(times, values);
        }
        time_control c;
        c.times = times;
        for (int k = 0; k < K_; ++k) {
            c.at_start.emplace_back(theta + 2 * k * m, theta + (2 * k + 1) * m);
            c.at_end.emplace_back(theta + (2 * k + 1) * m, theta + (2 * k + 2) * m);
        }
        return c;
    }

    // The unknowns of a control in time and a start; for free knots, an end
    // at each jump of the control and the others evenly spaced (see
    // knots_at_jumps), the values at a piece's ends read just inside it, off
    // the ramps that stand for jumps.
    std::vector<double> unknowns_of(const std::vector<double>& x0, const time_control& c) const
    {
        std::vector<double> theta;
        const double T = c.final_time();
        if (!free_knots_) {
            for (int k = 0; k <= K_; ++k)
                for (const double v : c.at(k == K_ ? T : k == 0 ? 0.0 : T * node_shares_[k - 1])) theta.push_back(v);
        } else {
            const std::vector<double> shares = knots_at_jumps(c, K_);
            std::vector<double> ends{0.0};
            for (const double share : shares) ends.push_back(share * T);
            ends.push_back(T);
            const double inside = 0.5 * T / static_cast<double>(c.pieces());
            for (int k = 0; k < K_; ++k) {
                const double margin = std::min(inside, 0.25 * (ends[k + 1] - ends[k]));
                for (const double v : c.at(ends[k] + margin)) theta.push_back(v);
                for (const double v : c.at(ends[k + 1] - margin)) theta.push_back(v);
            }
        }
        for (const std::size_t i : free_start_) theta.push_back(x0[i]);
        if (P_.earliest_end) theta.push_back(T);
        if (free_knots_)
            for (const double share : knots_at_jumps(c, K_)) theta.push_back(share);
        for (std::size_t i = 0; i < theta.size(); ++i) theta[i] = std::clamp(theta[i], lower_[i], upper_[i]);
        return theta;
    }

    // K - 1 inner ends, as shares of [0, T]: one in the middle of each jump
    // of c (see jumps_of), the rest evenly spaced.
    std::vector<double> knots_at_jumps(const time_control& c, int K) const
    {
        const double T = c.final_time();
        std::vector<double> shares;
        for (const std::size_t k : jumps_of(P_, c)) {
            if (static_cast<int>(shares.size()) == K - 1) break;
            shares.push_back(0.5 * (c.times[k] + c.times[k + 1]) / T);
        }
        const int even = K - 1 - static_cast<int>(shares.size());
        for (int k = 1; k <= even; ++k) shares.push_back(static_cast<double>(k) / (even + 1));
        std::sort(shares.begin(), shares.end());
        // Ends no closer than the shortest piece allows.
        for (std::size_t k = 1; k < shares.size(); ++k)
            shares[k] = std::max(shares[k], shares[k - 1] + 2 * shortest_share);
        for (double& share : shares) share = std::clamp(share, shortest_share, 1.0 - shortest_share);
        return shares;
    }

    // The objective (the cost, with a penalty outside the state bounds) and
    // the constraints (the fixed ends met; the final state inside the
    // terminal box, by a small margin so that an enclosure fits; the states
    // inside their bounds by the bound margin, in units of their widths so
    // that narrow and wide boxes weigh alike).
    struct values {
        double objective = 0.0;
        std::vector<double> constraints; // the equalities, then the inequalities
        double terminal_miss = 0.0, bound_miss = 0.0;
        double box_miss = 0.0;        // outside the terminal box (no shooting mends it)
        double constraint_miss = 0.0; // the largest failure of a constraint, in its range's widths
    };
    values evaluate(const double* theta)
    {
        visited_.clear();
        const time_control c = control(theta);
        const auto out =
            model_.run(start(theta), c, steps_per_piece(), nullptr, kept_ || steps_kept_ ? &visited_ : nullptr);
        values v;
        v.objective = out.cost + 1e4 * out.bound_penalty;
        v.bound_miss = out.bound_miss;
        for (const std::size_t i : fixed_) {
            const double miss = out.end[i] - P_.states[i].terminal.inf();
            v.constraints.push_back(miss / P_.states[i].bounds.width());
            // A NaN end misses by everything (std::max would drop it).
            v.terminal_miss =
                std::isnan(miss) ? std::numeric_limits<double>::infinity() : std::max(v.terminal_miss, std::fabs(miss));
        }
        for (const std::size_t i : boxed_) {
            const interval& box = P_.states[i].terminal;
            const double margin = 1e-7 * box.width();
            v.constraints.push_back((out.end[i] - (box.sup() - margin)) / box.width());
            v.constraints.push_back((box.inf() + margin - out.end[i]) / box.width());
            v.box_miss = std::max({v.box_miss, out.end[i] - box.sup(), box.inf() - out.end[i]});
            v.terminal_miss = std::max(v.terminal_miss, v.box_miss);
        }
        if (free_knots_) {
            const double* share = theta + time_index() + (P_.earliest_end ? 1 : 0);
            for (int k = 0; k + 1 < K_ - 1; ++k) v.constraints.push_back(share[k] - share[k + 1] + shortest_share);
        }
        const std::size_t stride = model_.point_size();
        // After every step, not at the start: no unknown moves a fixed
        // start, which may lie nearer its bound than the margin. Nor at a
        // fixed end, which may lie on it (x back to 0 under x >= 0): the
        // margin then walls off the end, the bound alone is asked there.
        const std::size_t last = visited_.size() / stride - 1;
        for (std::size_t step = 1; kept_ && step <= last; ++step)
            for (const kept_bounds::side& side : kept_->sides) {
                const state_variable& state = P_.states[side.state];
                const interval& X = state.bounds;
                const double x = visited_[step * stride + 1 + side.state];
                const double margin = step == last && state.terminal.is_point() ? 0.0 : kept_->margin;
                v.constraints.push_back((side.upper ? x - X.sup() : X.inf() - x) / X.width() + margin);
            }
        // A constraint's row: its failure by the margin, in its unit.
        auto keep = [&](double at_least_zero, double unit) {
            v.constraints.push_back(constraint_margin_ - at_least_zero / unit);
            v.constraint_miss = std::max(v.constraint_miss, -at_least_zero / unit);
        };
        for (std::size_t r = 0; r < path_scale_.size(); ++r) {
            if (path_reads_state_[r]) {
                for (std::size_t step = 0; step < visited_.size() / stride; ++step)
                    keep(model_.path_constraint(r, &visited_[step * stride]), path_scale_[r]);
                continue;
            }
            std::vector<double> point(stride, 0.0);
            for (std::size_t k = 0; k < c.pieces(); ++k)
                for (const bool at_end : {false, true}) {
                    point[0] = c.times[k + (at_end ? 1 : 0)];
                    const auto& u = at_end ? c.at_end[k] : c.at_start[k];
                    std::copy(u.begin(), u.end(), point.begin() + 1 + static_cast<std::ptrdiff_t>(P_.states.size()));
                    keep(model_.path_constraint(r, point.data()), path_scale_[r]);
                }
        }
        for (std::size_t r = 0; r < terminal_scale_.size(); ++r)
            keep(model_.terminal_constraint(r, out.final_point.data()), terminal_scale_[r]);
        for (std::size_t r = 0; r < integral_scale_.size(); ++r)
            keep(largest_double_within(P_.integral_constraints[r].budget) - out.integrals[r], integral_scale_[r]);
        if (!std::isfinite(v.objective)) v.objective = std::numeric_limits<double>::max();
        return v;
    }

    // The values at theta and their gradients by central differences (one
    // sided at a bound), computed once per point: NLopt asks for the
    // objective and each kind of constraint separately.
    const values& at(const double* theta, std::vector<std::vector<double>>* gradient)
    {
        const std::size_t N = unknowns();
        if (std::chrono::steady_clock::now() > until_) timed_out_ = true;
        if (cached_ && std::equal(theta, theta + N, point_.begin()) && (!gradient || has_gradient_)) {
            if (gradient) *gradient = gradient_;
            return values_;
        }
        point_.assign(theta, theta + N);
        values_ = evaluate(theta);
        cached_ = true;
        has_gradient_ = false;
        if (gradient) {
            const std::size_t rows = 1 + values_.constraints.size();
            gradient_.assign(rows, std::vector<double>(N, 0.0));
            std::vector<double> probe = point_;
            for (std::size_t i = 0; i < N; ++i) {
                // A millionth of the unknown's half width: its scaled step.
                const double h = 1e-6 * half_[i];
                const double up = std::min(point_[i] + h, upper_[i]), down = std::max(point_[i] - h, lower_[i]);
                probe[i] = up;
                const values above = evaluate(probe.data());
                probe[i] = down;
                const values below = evaluate(probe.data());
                probe[i] = point_[i];
                const double span = up - down;
                if (!(span > 0.0)) continue;
                gradient_[0][i] = (above.objective - below.objective) / span;
                for (std::size_t r = 1; r < rows; ++r)
                    gradient_[r][i] = (above.constraints[r - 1] - below.constraints[r - 1]) / span;
            }
            has_gradient_ = true;
            *gradient = gradient_;
        }
        return values_;
    }

    bool timed_out() const { return timed_out_; }
    bool has_free_knots() const { return free_knots_; }

    // Fine enough that the search follows the cost of the control, not of
    // the method: a control's cost is stationary at the optimum, so the
    // steps' error moves the control found by far less than the cost.
    // A state kept on a bound passes it between the steps by about the
    // square of their length: finer steps where bounds are kept.
    int steps_per_piece() const { return kept_ || steps_kept_ ? std::max(16, 1024 / K_) : std::max(4, 256 / K_); }

private:
    // Pieces no shorter than this share of [0, T].
    static constexpr double shortest_share = 1e-6;

    int value_slots() const { return free_knots_ ? 2 * K_ : K_ + 1; }
    std::size_t time_index() const { return value_slots() * model_.controls() + free_start_.size(); }

    std::vector<double> knots(const double* theta) const
    {
        const double T = final_time(theta);
        std::vector<double> times{0.0};
        const double* share = theta + time_index() + (P_.earliest_end ? 1 : 0);
        for (int k = 1; k < K_; ++k) times.push_back(T * (free_knots_ ? share[k - 1] : node_shares_[k - 1]));
        times.push_back(T);
        return times;
    }

    const control_problem& P_;
    point_model& model_;
    int K_;
    bool free_knots_;
    deadline until_;
    std::optional<kept_bounds> kept_;
    double constraint_margin_;
    std::vector<double> node_shares_; // the inner nodes as shares of [0, T], without free knots
    std::vector<double> path_scale_, terminal_scale_, integral_scale_;
    std::vector<bool> path_reads_state_;
    bool steps_kept_ = false; // a path constraint read at every step
    std::vector<double> lower_, upper_, half_;
    std::vector<std::size_t> free_start_, fixed_, boxed_;
    std::vector<double> visited_;
    std::vector<double> point_;
    values values_;
    std::vector<std::vector<double>> gradient_;
    bool cached_ = false, has_gradient_ = false, timed_out_ = false;
};

// NLopt's callbacks, on the scaled unknowns.
double objective_of(unsigned n, const double* sigma, double* grad, void* data)
{
    auto& T = *static_cast<transcription*>(data);
    std::vector<std::vector<double>> gradient;
    const auto& v = T.at(T.unscaled(sigma).data(), grad ? &gradient : nullptr);
    if (grad)
        for (unsigned i = 0; i < n; ++i) grad[i] = gradient[0][i] * T.half_width(i);
    return v.objective;
}

template <bool equalities>
void constraints_of(unsigned rows, double* result, unsigned n, const double* sigma, double* grad, void* data)
{
    auto& T = *static_cast<transcription*>(data);
    std::vector<std::vector<double>> gradient;
    const auto& v = T.at(T.unscaled(sigma).data(), grad ? &gradient : nullptr);
    const std::size_t first = equalities ? 0 : T.equalities();
    for (unsigned r = 0; r < rows; ++r) {
        result[r] = v.constraints[first + r];
        if (grad)
            for (unsigned i = 0; i < n; ++i) grad[r * n + i] = gradient[1 + first + r][i] * T.half_width(i);
    }
}

struct nlopt_deleter {
    void operator()(nlopt_opt opt) const { nlopt_destroy(opt); }
};

// The transcription with K pieces solved from theta (changed in place).
// Returns what NLopt said.
std::string solve(transcription& T, std::vector<double>& theta, deadline until)
{
    std::unique_ptr<nlopt_opt_s, nlopt_deleter> opt(nlopt_create(NLOPT_LD_SLSQP, static_cast<unsigned>(T.unknowns())));
    std::vector<double> lower = T.lower(), upper = T.upper();
    std::fill(lower.begin(), lower.end(), -1.0);
    std::fill(upper.begin(), upper.end(), 1.0);
    nlopt_set_lower_bounds(opt.get(), lower.data());
    nlopt_set_upper_bounds(opt.get(), upper.data());
    nlopt_set_min_objective(opt.get(), objective_of, &T);
    if (T.equalities() > 0) {
        const std::vector<double> tolerance(T.equalities(), 1e-12);
        nlopt_add_equality_mconstraint(opt.get(), static_cast<unsigned>(T.equalities()), constraints_of<true>, &T,
                                       tolerance.data());
    }
    if (T.inequalities() > 0) {
        // SLSQP ends on an active constraint to within rounding, a few
        // ulps outside, and NLopt returns the best point it saw inside
        // the tolerance: with none, that may be an early step far from the
        // solution. The rows keep their margins (1e-8 and more) besides,
        // and a state may start within 1e-10 of its bound.
        const std::vector<double> tolerance(T.inequalities(), 1e-12);
        nlopt_add_inequality_mconstraint(opt.get(), static_cast<unsigned>(T.inequalities()), constraints_of<false>, &T,
                                         tolerance.data());
    }
    nlopt_set_ftol_rel(opt.get(), 1e-15);
    nlopt_set_xtol_rel(opt.get(), 1e-12);
    // A few pieces of free length are few unknowns, cheap to move, and slow
    // to settle where short pieces collapse: they get more steps.
    nlopt_set_maxeval(opt.get(), T.has_free_knots() ? 3000 : 500);
    const double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    if (until != deadline::max()) nlopt_set_maxtime(opt.get(), std::max(left, 0.01));
    // SLSQP's quasi-Newton matrix learns the steep directions first; in a
    // flat valley (a state that the cost weighs only near its target) it
    // stops early. Started again from its answer it learns the valley anew.
    nlopt_result status = NLOPT_SUCCESS;
    std::vector<double> sigma = T.scaled(theta);
    for (int round = 0; round < 4; ++round) {
        double value = 0.0;
        const double before = T.at(T.unscaled(sigma.data()).data(), nullptr).objective;
        status = nlopt_optimize(opt.get(), sigma.data(), &value);
        // Rounding that stops the line search (a linear cost: no curvature
        // to learn) is worth a fresh start too.
        if ((status < 0 && status != NLOPT_ROUNDOFF_LIMITED) || status == NLOPT_MAXTIME_REACHED ||
            status == NLOPT_MAXEVAL_REACHED || T.timed_out())
            break;
        if (!(before - value > 1e-13 * (1.0 + std::fabs(value)))) break;
    }
    theta = T.unscaled(sigma.data());
    switch (status) {
    case NLOPT_SUCCESS:
    case NLOPT_FTOL_REACHED:
    case NLOPT_XTOL_REACHED:
    case NLOPT_STOPVAL_REACHED: return "converged";
    case NLOPT_MAXEVAL_REACHED: return "the iteration limit";
    case NLOPT_MAXTIME_REACHED: return "the time limit";
    case NLOPT_ROUNDOFF_LIMITED: return "rounding limited the search";
    default: return "SLSQP failed (" + std::string(nlopt_result_to_string(status)) + ")";
    }
}

// The inner nodes of c as shares of [0, T], with the pieces where a path
// constraint binds (within ten times `margin` of its unit) halved where
// their sag is largest. A linear piece meets a curved boundary (a mixed
// constraint's u = -x1/6 as x1 moves, a disk's rim) at its ends only and
// lies inside it by its sag in between, an eighth of the curvature times
// the square of its length: the cost pays for it in proportion, and a
// halved piece sags a quarter as much. Only constraints that read a state:
// one on the controls alone binds where the control runs along its set's
// rim, often throughout (a heading in a disk), and halving every piece is
// the doubling of even pieces over again. Empty when no piece binds.
std::vector<double> shares_halved_where_sagging(const control_problem& P, point_model& model,
                                                const std::vector<double>& x0, const time_control& c, double margin)
{
    constexpr int steps = 16;
    std::vector<double> visited;
    model.run(x0, c, steps, nullptr, &visited);
    const std::size_t stride = model.point_size();
    std::vector<double> sag(c.pieces(), 0.0);
    std::vector<bool> binds(c.pieces(), false);
    for (std::size_t r = 0; r < P.path_constraints.size(); ++r) {
        if (!reads_a_state(P, P.path_constraints[r].at_least_zero)) continue;
        const double unit = range_width(P, P.path_constraints[r].at_least_zero);
        for (std::size_t k = 0; k < c.pieces(); ++k) {
            // The sag from the chord of g over the piece: a piece where
            // the constraint starts or stops binding has a slope, no sag.
            auto g = [&](int step) { return model.path_constraint(r, &visited[(k * steps + step) * stride]) / unit; };
            const double a = g(0), b = g(steps);
            double least = std::min(a, b), most = 0.0;
            for (int step = 1; step < steps; ++step) {
                least = std::min(least, g(step));
                most = std::max(most, std::fabs(g(step) - (a + (b - a) * step / steps)));
            }
            if (least <= 10 * margin) {
                binds[k] = true;
                sag[k] = std::max(sag[k], most);
            }
        }
    }
    const double largest = sag.empty() ? 0.0 : *std::max_element(sag.begin(), sag.end());
    if (!(largest > 0.0)) return {};
    const double T = c.final_time();
    std::vector<double> shares;
    for (std::size_t k = 0; k < c.pieces(); ++k) {
        // Next to a binding piece, the control turns where the constraint
        // stops binding: a kink, which a piece draws only to its length.
        const bool next_to_arc = !binds[k] && ((k > 0 && binds[k - 1]) || (k + 1 < c.pieces() && binds[k + 1]));
        if (sag[k] >= 0.25 * largest || next_to_arc) shares.push_back(0.5 * (c.times[k] + c.times[k + 1]) / T);
        if (k + 1 < c.pieces()) shares.push_back(c.times[k + 1] / T);
    }
    return shares;
}

// Few pieces of free length: a bang-bang or singular arc needs a piece
// each; three sizes, because SLSQP may stall where short pieces collapse.
constexpr int free_knot_pieces[] = {3, 6, 12};

// The first control: the guide's closed loop sampled at the nodes, or the
// middle of the bounds.
time_control first_control(const control_problem& P, point_model& model, const control_guide& guide, int pieces,
                           const std::vector<double>& x0)
{
    const auto U = P.controls();
    auto clamped = [&](std::vector<double> u) {
        u.resize(U.size(), 0.0);
        for (std::size_t j = 0; j < U.size(); ++j) u[j] = std::clamp(u[j], U[j].bounds.inf(), U[j].bounds.sup());
        return u;
    };
    const double T = P.earliest_end ? 0.5 * (*P.earliest_end + P.horizon) : P.horizon;
    std::vector<double> times, middle;
    for (int k = 0; k <= pieces; ++k) times.push_back(k == pieces ? T : T * k / pieces);
    for (const control_variable& u : U) middle.push_back(u.bounds.mid());
    std::vector<std::vector<double>> values(times.size(), middle);
    if (guide) {
        // The closed loop, by piecewise-constant steps of the guide's control.
        std::vector<double> x = x0;
        for (int k = 0; k < pieces; ++k) {
            values[k] = clamped(guide(times[k], x));
            x = model.run(x, through_nodes({times[k], times[k + 1]}, {values[k], values[k]}), 4).end;
        }
        values[pieces] = values[pieces - 1];
    }
    return through_nodes(times, values);
}

} // namespace

// The control's times on the grid of 2^-20, the final one inside its
// range; pieces that the rounding empties are dropped.
time_control on_time_grid(const control_problem& P, const time_control& c)
{
    double T = P.horizon;
    if (P.earliest_end) {
        T = std::min(switching_time(c.final_time()), P.horizon);
        if (T < *P.earliest_end) T += 1.0 / (1 << 20);
    }
    time_control out;
    out.times.push_back(0.0);
    for (std::size_t k = 0; k < c.pieces(); ++k) {
        const double end = k + 1 == c.pieces() ? T : switching_time(c.times[k + 1] * T / c.final_time());
        if (!(end > out.times.back()) || (k + 1 < c.pieces() && !(end < T))) continue;
        out.times.push_back(end);
        out.at_start.push_back(c.at_start[k]);
        out.at_end.push_back(c.at_end[k]);
    }
    if (out.pieces() == 0 || out.times.back() != T) {
        // The last pieces fell past T: the last one kept now ends there.
        if (out.pieces() == 0) {
            out.at_start.push_back(c.at_start.back());
            out.at_end.push_back(c.at_end.back());
            out.times.push_back(T);
        } else {
            out.times.back() = T;
        }
    }
    return out;
}

found_control search_control(const control_problem& P, const control_guide& guide, const search_options& options)
{
    if (options.first_pieces < 1 || options.most_pieces < options.first_pieces)
        throw std::invalid_argument("search_control: the pieces must be at least 1, the most at least the first");
    point_model model(P);
    std::vector<double> x0;
    for (const state_variable& x : P.states) x0.push_back(x.initial.mid());
    time_control control;
    if (options.from) {
        x0 = options.from->start;
        control = options.from->control;
    } else {
        control = first_control(P, model, guide, options.first_pieces, x0);
    }
    std::optional<kept_bounds> kept;
    if (options.bound_margin) kept = kept_bounds{*options.bound_margin, sides_near(P, model, x0, control)};
    found_control best;
    best.simulated_cost = std::numeric_limits<double>::infinity();
    bool timed_out = false, left_bounds = false;
    double last_miss = 0.0; // the terminal miss of the last attempt
    bool best_admissible = false;
    // One transcription solved from (x0, control), which it moves to its
    // solution; kept when it is admissible (or nothing is yet) and costs
    // less, its cost simulated with steps fine enough to compare layouts.
    auto attempt = [&](int K, layout kind, const std::vector<double>& shares = {}, bool solved = true) {
        transcription T(P, model, K, kind, options.until, kept, options.constraint_margin, shares);
        std::vector<double> theta = T.unknowns_of(x0, control);
        const std::string how = solved ? solve(T, theta, options.until) : "the first control, not moved";
        timed_out = timed_out || T.timed_out();
        const auto v = T.evaluate(theta.data());
        x0 = T.start(theta.data());
        control = T.control(theta.data());
        const double cost = model.run(x0, control, std::max(16, 1024 / K)).cost;
        // The proof's shooting mends a small miss of a fixed end, not one of
        // a terminal box or the state bounds.
        const bool admissible =
            v.terminal_miss < 1e-6 && v.box_miss <= 0.0 && v.bound_miss == 0.0 && v.constraint_miss <= 0.0;
        const bool first = !std::isfinite(best.simulated_cost);
        left_bounds = left_bounds || v.bound_miss > 0.0;
        last_miss = v.terminal_miss;
        bool finite = true;
        for (std::size_t k = 0; k + 1 < control.times.size(); ++k)
            finite = finite && control.times[k + 1] > control.times[k];
        // The first control that meets everything replaces one that
        // missed, whatever they cost.
        if ((admissible || first) && (cost < best.simulated_cost || first || (admissible && !best_admissible)) &&
            std::isfinite(cost) && finite) {
            best_admissible = admissible;
            best.start = x0;
            best.control = control;
            best.simulated_cost = cost;
            best.terminal_miss = v.terminal_miss;
            best.bound_miss = v.bound_miss;
            best.constraint_miss = v.constraint_miss;
            best.pieces = K;
            best.stopped_because = !solved ? "the first control on " + std::to_string(K) + " even pieces"
                                           : "SLSQP on " + std::to_string(K) +
                                                 (kind == layout::free_knots ? " pieces of free length: "
                                                  : shares.empty()           ? " even pieces: "
                                                                   : " pieces, halved where constraints bind: ") +
                                                 how;
        }
        return cost;
    };
    // Where the bounds are kept, the guide's own control is the last
    // resort: a margin wider than a start's distance to its bound (a cost
    // of 1e10 x under x <= 1 + 2e-10) leaves SLSQP nothing admissible.
    found_control as_given;
    bool as_given_admissible = false;
    if (options.bound_margin) {
        const std::vector<double> from_start = x0;
        const time_control from_control = control;
        for (std::size_t i = 0; i < P.states.size(); ++i) x0[i] = P.states[i].initial.mid();
        control = first_control(P, model, guide, options.first_pieces, x0);
        attempt(options.first_pieces, layout::even_nodes, {}, false);
        as_given = best;
        as_given_admissible = best_admissible;
        best = found_control{};
        best.simulated_cost = std::numeric_limits<double>::infinity();
        best_admissible = false;
        x0 = from_start;
        control = from_control;
    }
    // Even pieces doubled, then halved where a constraint binds.
    auto even_then_halved = [&]() {
        double previous = std::numeric_limits<double>::infinity(), previous_miss = previous;
        for (int K = options.first_pieces; K <= options.most_pieces && !timed_out; K *= 2) {
            const double cost = attempt(K, layout::even_nodes);
            // More pieces do not mend a miss that stays (a constraint that
            // walls the control off from its end): the caller starts elsewhere.
            if (last_miss >= 1e-6 && last_miss > 0.5 * previous_miss) break;
            previous_miss = last_miss;
            if (previous - cost < options.tolerance * (1.0 + std::fabs(cost))) break;
            previous = cost;
        }
        // Where a path constraint binds, the pieces that sag most under its
        // boundary are halved while the cost falls (see
        // shares_halved_where_sagging).
        for (int round = 0; round < 6 && best_admissible && !timed_out; ++round) {
            const std::vector<double> shares =
                shares_halved_where_sagging(P, model, best.start, best.control, options.constraint_margin);
            const int K = static_cast<int>(shares.size()) + 1;
            if (shares.empty() || K > options.most_refined_pieces) break;
            x0 = best.start;
            control = best.control;
            const double before = best.simulated_cost;
            attempt(K, layout::even_nodes, shares);
            // A round costs as much as all the doublings before: it must gain
            // more than they stop at.
            if (!(before - best.simulated_cost >= 1e-7 * (1.0 + std::fabs(before)))) break;
        }
    };
    even_then_halved();
    // Where the optimal control jumps (bang-bang arcs, a singular arc's
    // ends), even pieces meet the jumps only to their own length: a few
    // pieces whose ends move find them. A smooth control needs none.
    const found_control even = best;
    const bool even_admissible = best_admissible;
    for (const int K : free_knot_pieces) {
        if (timed_out || even.control.times.empty() || jumps_of(P, even.control).empty()) break;
        x0 = even.start;
        control = even.control;
        attempt(K, layout::free_knots);
    }
    // Free ends may find a way that even pieces missed (around an
    // obstacle): even pieces then start from it.
    if (best_admissible && !even_admissible && !timed_out) {
        x0 = best.start;
        control = best.control;
        even_then_halved();
    }
    if (as_given_admissible && !best_admissible) best = as_given;
    best.left_bounds = left_bounds;
    if (timed_out) best.stopped_because += "; the time limit passed";
    if (best.control.times.empty()) throw std::runtime_error("the time limit passed before a control was found");
    best.control = on_time_grid(P, best.control);
    best.simulated_cost =
        model.run(best.start, best.control, std::max(16, 1024 / static_cast<int>(best.control.pieces()))).cost;
    return best;
}

simulated_path simulate_control(const control_problem& P, const std::vector<double>& start, const time_control& control,
                                int steps)
{
    point_model model(P);
    simulated_path path;
    model.run(start, control, steps, &path);
    return path;
}

} // namespace occlp
