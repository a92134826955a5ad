// The refinement loop of the adaptive relaxation: the program's assembly, its
// solution by CLP's dual simplex from the previous basis, the proved bound,
// the indicators and the halving of cells.
#include "adaptive_relaxation.h"

#include <coin/ClpSimplex.hpp>
#include <coin/CoinMessageHandler.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// CLP's tolerances cannot work with coefficients below this: they move into
// the row's band, which keeps the program a relaxation.
constexpr double negligible_coefficient = 1e-12;

// An interval as the centre-radius pair that the program's rows hold: the
// radius is rounded up, so that [c - r, c + r] holds the interval.
struct centred {
    double centre, radius;
};

centred centre_and_radius(const interval& x)
{
    rounding_scope upward; // free inside the assembly's own scope
    // Any centre in x will do: 0.5 lo + 0.5 hi stays in it rounded upward.
    centred c{x.isPoint() ? x.inf() : 0.5 * x.inf() + 0.5 * x.sup(), 0.0};
    c.radius = std::fmax(x.sup() - c.centre, c.centre - x.inf());
    if (std::fabs(c.centre) < negligible_coefficient) {
        c.radius = c.radius + std::fabs(c.centre);
        c.centre = 0.0;
    }
    return c;
}

std::string progress_line(const adaptive_round& r)
{
    std::ostringstream line;
    line << "adaptive: round " << r.round << ", " << r.columns << " columns, " << r.rows << " rows, LP "
         << std::setprecision(12) << r.lp_value << ", proved " << r.proved_bound << ", estimated gap "
         << std::setprecision(3) << r.estimated_gap << ", " << r.seconds << " s\n";
    return line.str();
}

// A cell of mu or nu, with what the solves need to know of it.
template <class Cell, class Data>
struct tracked {
    const Cell& cell() const { return data.cell; }

    Data data; // the cell, and what its rows read
    long id;
    corner_values cost;
    std::vector<corner_values> rows; // one per test function, in order
    double mass = 0.0, mean_control = 0.0, indicator = 0.0;
    int axis = -1; // the axis to halve it along: a state, or n for u; -1 for none
    // Some column's reduced cost is below the width of its coefficients
    // weighted by the row duals: cut, the cell could take mass.
    bool competitive = false;
};

using mu_tracked = tracked<mu_cell, cell_data>;
using nu_tracked = tracked<nu_cell, terminal_data>;

struct tracked_test {
    chebyshev_series phi;
    long id;
    interval rhs; // -phi(X0)
    bool is_combination = false;
};

// The statuses of a basis, by the columns' and rows' keys: what a warm
// start needs from one solve to the next.
using status_map = std::map<long long, ClpSimplex::Status>;

// Corners are below 2^8: problems of at most seven states.
constexpr int max_states = 7;
long long mu_key(long id, int corner) { return (1LL << 60) + (static_cast<long long>(id) << 8) + corner; }
long long nu_key(long id, int corner) { return (2LL << 60) + (static_cast<long long>(id) << 8) + corner; }
long long slack_key(long test, int which) { return (3LL << 60) + 2LL * test + which; }
long long row_key(long test, int which) { return 2 + 2LL * test + which; } // 0 and 1: the mass rows

class refinement {
public:
    refinement(const control_problem& P, const adaptive_options& options)
        : P_(P), options_(with_degree(options, P.dimension())), n_(P.dimension()), coefficients_(P, options_.degree)
    {
        for (const state_variable& x : P.states) {
            state_box_.push_back(x.bounds);
            start_box_.push_back(x.initial);
        }
        add_degrees(std::min(options_.degree, first_degree));
        // The same number of parts along each axis, their product at most
        // the initial cells.
        int parts = 1;
        while (std::pow(parts + 1, n_) <= options.initial_cells + 0.5) ++parts;
        std::vector<std::vector<interval>> sides(n_ + 1), terminal_sides(n_);
        for (int k = 0; k < n_; ++k) {
            const state_variable& x = P.states[k];
            for (int i = 0; i < parts; ++i) sides[k].push_back(part(x.bounds, i, parts));
            // A terminal point is one part, exact and never cut.
            const int nt = x.terminal.isPoint() ? 1 : parts;
            for (int i = 0; i < nt; ++i) terminal_sides[k].push_back(part(x.terminal, i, nt));
        }
        const int nu = coefficients_.curved_in_control() ? parts : 1;
        for (int j = 0; j < nu; ++j) sides[n_].push_back(part(P.control_bounds, j, nu));
        for (const std::vector<interval>& cell : product(sides)) add_mu({{cell.begin(), cell.end() - 1}, cell.back()});
        for (const std::vector<interval>& cell : product(terminal_sides)) add_nu({cell});
    }

    adaptive_result run(std::ostream* progress)
    {
        adaptive_result result;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 1;; ++round) {
            if (!solve()) {
                if (round == 1)
                    throw std::runtime_error("CLP could not solve the first program (status " +
                                             std::to_string(model_.status()) + ")");
                result.stopped_because = "CLP could not solve the refined program";
                break;
            }
            const double bound = proved_bound();
            const double gap = estimate();
            adaptive_round r;
            r.round = round;
            r.columns = model_.numberColumns();
            r.rows = model_.numberRows();
            r.lp_value = model_.objectiveValue();
            r.proved_bound = bound;
            r.estimated_gap = gap;
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.history.push_back(r);
            if (progress) *progress << progress_line(r) << std::flush;
            if (gap < options_.tolerance && gap > 0.0 && degree_ == options_.degree) {
                result.stopped_because = "the estimated gap is below the tolerance";
                break;
            }
            if (round >= options_.max_rounds) {
                result.stopped_because = "the rounds reached their limit";
                break;
            }
            if (r.seconds >= options_.max_seconds) {
                result.stopped_because = "the time reached its limit";
                break;
            }
            // Refinement that no longer pays: the solver's accuracy, or the
            // degree of the test functions, limits the bound.
            if (degree_ == options_.degree && round > stall_rounds &&
                !(bound - result.history[round - 1 - stall_rounds].proved_bound > options_.tolerance)) {
                result.stopped_because =
                    "the proved bound gained less than the tolerance in " + std::to_string(stall_rounds) + " rounds";
                break;
            }
            if (!refine()) {
                result.stopped_because = "the columns would pass their limit";
                break;
            }
            add_test(dual_combination(), true);
            drop_old_combinations();
            add_degrees(std::min(options_.degree, degree_ + degree_step));
        }
        const adaptive_round& last = result.history.back();
        result.proved_bound = last.proved_bound;
        result.lp_value = last.lp_value;
        result.estimated_gap = last.estimated_gap;
        result.rounds = last.round;
        result.columns = last.columns;
        result.rows = last.rows;
        for (const auto& K : mu_) {
            result.cells.push_back(K.cell());
            result.cell_mass.push_back(K.mass);
            result.cell_mean_control.push_back(K.mean_control);
        }
        for (const auto& J : nu_) {
            result.terminal_cells.push_back(J.cell());
            result.terminal_mass.push_back(J.mass);
        }
        for (const tracked_test& t : solved_tests_) result.test_functions.push_back(t.phi);
        result.duals = solved_duals_;
        return result;
    }

private:
    static adaptive_options with_degree(adaptive_options options, int states)
    {
        if (options.degree == 0) options.degree = default_degree(states);
        return options;
    }

    // Every choice of one interval per axis, the last axis varying fastest.
    static std::vector<std::vector<interval>> product(const std::vector<std::vector<interval>>& sides)
    {
        std::vector<std::vector<interval>> all = {{}};
        for (const std::vector<interval>& axis : sides) {
            std::vector<std::vector<interval>> longer;
            for (const std::vector<interval>& cell : all)
                for (const interval& side : axis) {
                    longer.push_back(cell);
                    longer.back().push_back(side);
                }
            all = std::move(longer);
        }
        return all;
    }

    static interval part(const interval& range, int i, int n)
    {
        const double w = range.sup() - range.inf();
        return interval(i == 0 ? range.inf() : range.inf() + w * i / n,
                        i + 1 == n ? range.sup() : range.inf() + w * (i + 1) / n);
    }

    // T_k for the degrees not held yet, up to `degree`. High degrees enter
    // step by step: on coarse cells their bands are so wide that their rows
    // bind nothing, and the duals would give refinement no direction.
    void add_degrees(int degree)
    {
        for (int k = degree_ + 1; k <= degree; ++k)
            for (const multi_index& alpha : chebyshev_series::indices_of_degree(n_, k))
                add_test(chebyshev_series::basis(state_box_, alpha));
        degree_ = std::max(degree_, degree);
    }

    void add_test(chebyshev_series phi, bool combination = false)
    {
        tracked_test t{std::move(phi), next_id_++, interval(), combination};
        t.rhs = -t.phi(start_box_);
        for (auto& K : mu_) K.rows.push_back(coefficients_.liouville(K.data, t.phi));
        for (auto& J : nu_) J.rows.push_back(coefficients_.terminal_value(J.data, t.phi));
        tests_.push_back(std::move(t));
    }

    long add_mu(const mu_cell& cell)
    {
        mu_tracked K{coefficients_.data(cell), next_id_++, coefficients_.running_cost(cell), {}};
        for (const tracked_test& t : tests_) K.rows.push_back(coefficients_.liouville(K.data, t.phi));
        mu_.push_back(std::move(K));
        return mu_.back().id;
    }

    long add_nu(const nu_cell& cell)
    {
        nu_tracked J{coefficients_.data(cell), next_id_++, coefficients_.terminal_cost(cell), {}};
        for (const tracked_test& t : tests_) J.rows.push_back(coefficients_.terminal_value(J.data, t.phi));
        nu_.push_back(std::move(J));
        return nu_.back().id;
    }

public:
    int columns_needed() const
    {
        return coefficients_.mu_corners() * static_cast<int>(mu_.size()) +
               coefficients_.nu_corners() * static_cast<int>(nu_.size()) +
               2 * static_cast<int>(tests_.size());
    }

private:
    // The program: rows 0 and 1 the masses of mu and nu, then per test
    // function its centre row (sum of centres - s+ + s- = centre of the
    // right-hand side) and its radius row (s+ + s- - sum of radii <= radius
    // of the right-hand side): |sum c_j w_j - b| <= sum r_j w_j + r_b.
    // False, leaving the last solution as it was, when CLP finds no optimum.
    bool solve()
    {
        const int tests = static_cast<int>(tests_.size()), rows = 2 + 2 * tests;
        // One switch of the rounding mode for the whole assembly; CLP runs
        // after it, rounding to nearest.
        std::optional<rounding_scope> upward(std::in_place);
        std::vector<double> row_lower(rows), row_upper(rows);
        row_lower[0] = row_upper[0] = P_.horizon;
        row_lower[1] = row_upper[1] = 1.0;
        for (int t = 0; t < tests; ++t) {
            const centred b = centre_and_radius(tests_[t].rhs);
            row_lower[2 + 2 * t] = row_upper[2 + 2 * t] = b.centre;
            row_lower[3 + 2 * t] = -COIN_DBL_MAX;
            row_upper[3 + 2 * t] = b.radius;
        }
        std::vector<double> objective, column_lower, column_upper;
        std::vector<long long> keys;
        std::vector<int> index, all_index;
        std::vector<double> element, all_element;
        std::vector<CoinBigIndex> start{0};
        std::vector<int> length;
        auto add_column = [&](double cost, long long key) {
            all_index.insert(all_index.end(), index.begin(), index.end());
            all_element.insert(all_element.end(), element.begin(), element.end());
            length.push_back(static_cast<int>(index.size()));
            start.push_back(static_cast<CoinBigIndex>(all_index.size()));
            objective.push_back(cost);
            column_lower.push_back(0.0);
            column_upper.push_back(COIN_DBL_MAX);
            keys.push_back(key);
            index.clear();
            element.clear();
        };
        auto add_entries = [&](const std::vector<corner_values>& rows_of_cell, int corner, double sign) {
            for (int t = 0; t < tests; ++t) {
                const centred c = centre_and_radius(rows_of_cell[t].at[corner]);
                if (c.centre != 0.0) {
                    index.push_back(2 + 2 * t);
                    element.push_back(sign * c.centre);
                }
                if (c.radius != 0.0) {
                    index.push_back(3 + 2 * t);
                    element.push_back(-c.radius);
                }
            }
        };
        for (const auto& K : mu_)
            for (int corner = 0; corner < coefficients_.mu_corners(); ++corner) {
                index.push_back(0);
                element.push_back(1.0);
                add_entries(K.rows, corner, 1.0);
                add_column(K.cost.at[corner].inf(), mu_key(K.id, corner));
            }
        for (const auto& J : nu_)
            for (int corner = 0; corner < coefficients_.nu_corners(); ++corner) {
                index.push_back(1);
                element.push_back(1.0);
                add_entries(J.rows, corner, -1.0);
                add_column(J.cost.at[corner].inf(), nu_key(J.id, corner));
            }
        for (int t = 0; t < tests; ++t)
            for (int which = 0; which < 2; ++which) {
                index = {2 + 2 * t, 3 + 2 * t};
                element = {which == 0 ? -1.0 : 1.0, 1.0};
                add_column(0.0, slack_key(tests_[t].id, which));
            }

        upward.reset();
        const CoinPackedMatrix matrix(true, rows, static_cast<int>(keys.size()), start.back(), all_element.data(),
                                      all_index.data(), start.data(), length.data(), 0.0, 0.0);
        model_.loadProblem(matrix, column_lower.data(), column_upper.data(), objective.data(), row_lower.data(),
                           row_upper.data());
        model_.setLogLevel(0);
        model_.setPrimalTolerance(1e-9);
        model_.setDualTolerance(1e-9);
        // The last basis, carried over by the keys; new columns at 0, new rows' slacks basic.
        if (!column_status_.empty()) {
            for (int j = 0; j < static_cast<int>(keys.size()); ++j) {
                const auto known = column_status_.find(keys[j]);
                model_.setColumnStatus(j, known != column_status_.end() ? known->second : ClpSimplex::atLowerBound);
            }
            for (int i = 0; i < rows; ++i) {
                const long long key = i < 2 ? i : row_key(tests_[(i - 2) / 2].id, i % 2);
                const auto known = row_status_.find(key);
                model_.setRowStatus(i, known != row_status_.end() ? known->second : ClpSimplex::basic);
            }
        }
        model_.dual();
        if (model_.status() != 0) { // from scratch when the warm start went wrong
            model_.allSlackBasis(true);
            model_.dual();
        }
        if (model_.status() != 0) model_.primal();
        if (model_.status() != 0) return false;

        column_status_.clear();
        row_status_.clear();
        for (int j = 0; j < static_cast<int>(keys.size()); ++j) column_status_[keys[j]] = model_.getColumnStatus(j);
        for (int i = 0; i < rows; ++i)
            row_status_[i < 2 ? i : row_key(tests_[(i - 2) / 2].id, i % 2)] = model_.getRowStatus(i);

        const double* z = model_.primalColumnSolution();
        int j = 0;
        const int mu_corners = coefficients_.mu_corners(), nu_corners = coefficients_.nu_corners();
        for (auto& K : mu_) {
            double upper_mass = 0.0;
            K.mass = 0.0;
            for (int corner = 0; corner < mu_corners; ++corner) {
                K.mass += z[j + corner];
                if (corner >> n_ & 1) upper_mass += z[j + corner];
            }
            // The upper u-corners' share of the mass places its mean control.
            const double upper = K.mass > 0.0 ? upper_mass / K.mass : 0.5;
            K.mean_control = K.cell().u.inf() + upper * (K.cell().u.sup() - K.cell().u.inf());
            j += mu_corners;
        }
        for (auto& J : nu_) {
            J.mass = 0.0;
            for (int corner = 0; corner < nu_corners; ++corner) J.mass += z[j++];
        }
        solved_tests_ = tests_;
        solved_duals_ = duals();
        return true;
    }

    program_duals duals() const
    {
        const double* y = model_.dualRowSolution();
        program_duals d;
        d.mu_mass = y[0];
        d.nu_mass = y[1];
        for (std::size_t t = 0; t < tests_.size(); ++t) d.rows.push_back(y[2 + 2 * t]);
        return d;
    }

    double proved_bound() const
    {
        std::vector<bound_column> columns;
        for (const auto& K : mu_)
            for (int corner = 0; corner < coefficients_.mu_corners(); ++corner)
                columns.push_back({false, K.cost.at[corner].inf(), &K.rows, corner});
        for (const auto& J : nu_)
            for (int corner = 0; corner < coefficients_.nu_corners(); ++corner)
                columns.push_back({true, J.cost.at[corner].inf(), &J.rows, corner});
        std::vector<interval> rhs;
        for (const tracked_test& t : tests_) rhs.push_back(t.rhs);
        return proved_lower_bound(P_.horizon, rhs, duals(), columns);
    }

    // Each cell's indicator: its mass times the widths of its bands weighted
    // by the row duals (and the cost's band): what its interpolation error
    // can still cost. The sum estimates the gap that refinement can close.
    double estimate()
    {
        const double* y = model_.dualRowSolution();
        const double* z = model_.primalColumnSolution();
        const int tests = static_cast<int>(tests_.size());
        const double* reduced = model_.dualColumnSolution();
        const rounding_scope upward; // for the widths; an estimate needs no other rounding
        double sum = 0.0;
        int j = 0;
        // The widths of a column's coefficients weighted by the row duals.
        auto weighted_width = [&](const corner_values& cost, const std::vector<corner_values>& rows, int corner) {
            double width = cost.at[corner].width();
            for (int t = 0; t < tests; ++t) width += std::fabs(y[2 + 2 * t]) * rows[t].at[corner].width();
            return width;
        };
        // A cell's indicator (what its columns' bands can still cost: their
        // values times those widths), whether it is competitive, its axis.
        auto assess = [&](auto& K, int corners, const interval* u) {
            K.indicator = 0.0;
            K.competitive = false;
            for (int corner = 0; corner < corners; ++corner, ++j) {
                const double width = weighted_width(K.cost, K.rows, corner);
                K.indicator += std::fabs(z[j]) * width;
                K.competitive = K.competitive || reduced[j] < width;
            }
            K.axis = axis_to_cut(K.cell().x, u, K.cost, K.rows, y);
            sum += K.indicator;
        };
        for (auto& K : mu_) assess(K, coefficients_.mu_corners(), &K.cell().u);
        for (auto& J : nu_) assess(J, coefficients_.nu_corners(), nullptr);
        return sum;
    }

    // The axis whose part of the bands, weighted by the row duals, is the
    // largest, among those that halving can still split (u only when some
    // integrand is curved in it); -1 when there is none.
    int axis_to_cut(const std::vector<interval>& x, const interval* u, const corner_values& cost,
                    const std::vector<corner_values>& rows, const double* y) const
    {
        std::vector<double> weight(cost.band);
        for (std::size_t t = 0; t < rows.size(); ++t)
            for (std::size_t a = 0; a < weight.size(); ++a) weight[a] += std::fabs(y[2 + 2 * t]) * rows[t].band[a];
        int best = -1;
        for (int a = 0; a < static_cast<int>(weight.size()); ++a) {
            const bool splits = a < n_ ? !too_narrow(x[a]) : u && coefficients_.curved_in_control() && !too_narrow(*u);
            if (splits && (best < 0 || weight[a] > weight[best])) best = a;
        }
        return best;
    }

    // Dorfler marking: the cells with the largest indicators, until they carry
    // the marking share of the sum, are halved along their axis (that of the
    // larger part of the bands). False when that would pass the column limit.
    bool refine()
    {
        std::vector<std::pair<double, long>> ranked; // indicator, position (nu cells negative - 1)
        double sum = 0.0;
        for (std::size_t k = 0; k < mu_.size(); ++k)
            ranked.push_back({mu_[k].indicator, static_cast<long>(k)}), sum += mu_[k].indicator;
        for (std::size_t k = 0; k < nu_.size(); ++k)
            ranked.push_back({nu_[k].indicator, -1 - static_cast<long>(k)}), sum += nu_[k].indicator;
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<long> marked;
        double carried = 0.0;
        for (const auto& [indicator, position] : ranked) {
            if ((position < 0 ? nu_[-1 - position].axis : mu_[position].axis) < 0) continue;
            // No indicator at all: the bands are so wide that no row binds
            // and the duals point nowhere; every cell is halved.
            if (sum > 0.0 && (carried >= options_.marking_share * sum || !(indicator > 0.0))) break;
            marked.push_back(position);
            carried += indicator;
        }
        // The competitive cells: where the mass goes next when the marked
        // ones are cut (the coarse cells around them, whose wide bands relax
        // the rows most); cut at once, they save a round each.
        std::vector<bool> taken(mu_.size(), false), taken_nu(nu_.size(), false);
        for (const long position : marked) (position >= 0 ? taken[position] : taken_nu[-1 - position]) = true;
        for (std::size_t k = 0; k < mu_.size(); ++k)
            if (!taken[k] && mu_[k].axis >= 0 && mu_[k].competitive) marked.push_back(static_cast<long>(k));
        for (std::size_t k = 0; k < nu_.size(); ++k)
            if (!taken_nu[k] && nu_[k].axis >= 0 && nu_[k].competitive) marked.push_back(-1 - static_cast<long>(k));
        if (marked.empty()) return false;
        int growth = 0;
        for (const long position : marked) growth += position >= 0 ? coefficients_.mu_corners() : coefficients_.nu_corners();
        if (columns_needed() + growth > options_.max_columns) return false;

        std::vector<bool> split_mu(mu_.size(), false), split_nu(nu_.size(), false);
        for (const long position : marked) (position >= 0 ? split_mu[position] : split_nu[-1 - position]) = true;
        std::vector<mu_tracked> old_mu = std::move(mu_);
        std::vector<nu_tracked> old_nu = std::move(nu_);
        mu_.clear();
        nu_.clear();
        for (std::size_t k = 0; k < old_mu.size(); ++k) {
            if (!split_mu[k]) {
                mu_.push_back(std::move(old_mu[k]));
                continue;
            }
            const mu_cell& K = old_mu[k].cell();
            const int axis = old_mu[k].axis;
            for (int half = 0; half < 2; ++half) {
                mu_cell piece = K;
                (axis < n_ ? piece.x[axis] : piece.u) = halve(axis < n_ ? K.x[axis] : K.u, half);
                const long child = add_mu(piece);
                // The parent's corners on this half's outer side keep their status.
                for (int corner = 0; corner < coefficients_.mu_corners(); ++corner)
                    if ((corner >> axis & 1) == half) inherit(mu_key(old_mu[k].id, corner), mu_key(child, corner));
            }
        }
        for (std::size_t k = 0; k < old_nu.size(); ++k) {
            if (!split_nu[k]) {
                nu_.push_back(std::move(old_nu[k]));
                continue;
            }
            const nu_cell& J = old_nu[k].cell();
            const int axis = old_nu[k].axis;
            for (int half = 0; half < 2; ++half) {
                nu_cell piece = J;
                piece.x[axis] = halve(J.x[axis], half);
                const long child = add_nu(piece);
                for (int corner = 0; corner < coefficients_.nu_corners(); ++corner)
                    if ((corner >> axis & 1) == half) inherit(nu_key(old_nu[k].id, corner), nu_key(child, corner));
            }
        }
        return true;
    }

    static interval halve(const interval& side, int half)
    {
        const double middle = 0.5 * side.inf() + 0.5 * side.sup();
        return half == 0 ? interval(side.inf(), middle) : interval(middle, side.sup());
    }

    // A side whose midpoint is one of its ends: halving it gives nothing.
    static bool too_narrow(const interval& side)
    {
        const double middle = 0.5 * side.inf() + 0.5 * side.sup();
        return !(side.inf() < middle && middle < side.sup());
    }

    void inherit(long long parent, long long child)
    {
        const auto known = column_status_.find(parent);
        if (known != column_status_.end()) column_status_[child] = known->second;
    }

    // Only the latest dual combination is kept: it holds the earlier ones
    // (each W sums the rows of the last solve, the previous W among them),
    // and every row kept costs every solve.
    void drop_old_combinations()
    {
        for (std::size_t t = 0; t + 1 < tests_.size(); ++t) {
            if (!tests_[t].is_combination) continue;
            tests_.erase(tests_.begin() + t);
            for (auto& K : mu_) K.rows.erase(K.rows.begin() + t);
            for (auto& J : nu_) J.rows.erase(J.rows.begin() + t);
            return;
        }
    }

    // W = sum_t y_t phi_t over the Liouville rows: the dual's value function
    // as one more test function, whose band is its own.
    chebyshev_series dual_combination() const
    {
        const double* y = model_.dualRowSolution();
        chebyshev_series W(state_box_);
        for (std::size_t t = 0; t < tests_.size(); ++t) W.add(interval(y[2 + 2 * t]), tests_[t].phi);
        return W;
    }

    const control_problem& P_;
    adaptive_options options_;
    int n_; // states
    std::vector<interval> state_box_, start_box_; // X and X0
    corner_coefficients coefficients_;
    std::vector<tracked_test> tests_;
    std::vector<mu_tracked> mu_;
    std::vector<nu_tracked> nu_;
    long next_id_ = 0;
    int degree_ = 0;
    static constexpr int first_degree = 4, degree_step = 2, stall_rounds = 15;
    ClpSimplex model_;
    std::vector<tracked_test> solved_tests_;
    program_duals solved_duals_;
    status_map column_status_, row_status_;
};

} // namespace

double proved_lower_bound(double horizon, const std::vector<interval>& right_hand_sides, const program_duals& y,
                          const std::vector<bound_column>& columns)
{
    rounding_scope upward;
    interval total = interval(y.mu_mass) * interval(horizon) + interval(y.nu_mass);
    for (std::size_t t = 0; t < y.rows.size(); ++t) total = total + interval(y.rows[t]) * right_hand_sides[t];
    double least_mu = 0.0, least_nu = 0.0;
    for (const bound_column& c : columns) {
        interval d = interval(c.cost) - interval(c.terminal ? y.nu_mass : y.mu_mass);
        const interval sign(c.terminal ? -1.0 : 1.0);
        for (std::size_t t = 0; t < y.rows.size(); ++t) d = d - sign * interval(y.rows[t]) * (*c.rows)[t].at[c.corner];
        // An empty d (NaN ends) must not drop out of the minimum.
        if (!(d.inf() >= -HUGE_VAL)) return -HUGE_VAL;
        (c.terminal ? least_nu : least_mu) = std::fmin(c.terminal ? least_nu : least_mu, d.inf());
    }
    const interval bound = total + interval(horizon) * interval(least_mu) + interval(least_nu);
    return bound.inf() >= -HUGE_VAL && bound.inf() < HUGE_VAL ? bound.inf() : -HUGE_VAL;
}

int default_degree(int states) { return states == 1 ? 24 : 8; }

adaptive_result solve_adaptive(const control_problem& P, const adaptive_options& options, std::ostream* progress)
{
    P.check();
    // The keys of the columns hold a corner in 8 bits.
    if (P.dimension() > max_states)
        throw std::invalid_argument("the adaptive method takes at most " + std::to_string(max_states) +
                                    " states, and this problem has " + std::to_string(P.dimension()));
    if (options.degree < 0) throw std::invalid_argument("the degree of the test functions must be at least 1 (0: by the states)");
    if (!(options.tolerance > 0.0) || !std::isfinite(options.tolerance))
        throw std::invalid_argument("the tolerance must be positive and finite");
    if (options.max_columns < 1) throw std::invalid_argument("the column limit must be at least 1");
    if (!(options.marking_share > 0.0 && options.marking_share <= 1.0))
        throw std::invalid_argument("the marking share must lie in (0, 1]");
    if (options.initial_cells < 1) throw std::invalid_argument("the initial cells must be at least 1");
    refinement method(P, options);
    if (method.columns_needed() > options.max_columns)
        throw std::invalid_argument("the first program already needs " + std::to_string(method.columns_needed()) +
                                    " columns, more than the limit of " + std::to_string(options.max_columns));
    return method.run(progress);
}

state_marginal x_marginal(const adaptive_result& result)
{
    state_marginal m;
    for (const mu_cell& K : result.cells) {
        m.ends.push_back(K.x.front().inf());
        m.ends.push_back(K.x.front().sup());
    }
    std::sort(m.ends.begin(), m.ends.end());
    m.ends.erase(std::unique(m.ends.begin(), m.ends.end()), m.ends.end());
    const std::size_t slices = m.ends.empty() ? 0 : m.ends.size() - 1;
    m.mass.assign(slices, 0.0);
    m.mean_control.assign(slices, 0.0);
    for (std::size_t k = 0; k < result.cells.size(); ++k) {
        const mu_cell& K = result.cells[k];
        const double width = K.x.front().sup() - K.x.front().inf();
        for (std::size_t i = 0; i < slices; ++i) {
            const double overlap = std::min(m.ends[i + 1], K.x.front().sup()) - std::max(m.ends[i], K.x.front().inf());
            if (overlap <= 0.0) continue;
            const double share = result.cell_mass[k] * overlap / width;
            m.mass[i] += share;
            m.mean_control[i] += share * result.cell_mean_control[k];
        }
    }
    for (std::size_t i = 0; i < slices; ++i)
        if (m.mass[i] > 0.0) m.mean_control[i] /= m.mass[i];
    return m;
}
