/*
 * Builds the partition of the state-control box and the terminal box, and keeps for each cell its
 * cost and one coefficient per test function. The constructor sets up the test functions first,
 * then cuts the boxes into a grid of cells. Later calls add test functions, which extends every
 * cell's rows, or halve cells, which computes the pieces' rows afresh. The shared rule is that
 * entry t of a cell's rows belongs to entry t of the test list.
 */
#include "occlp/cells/cell_program.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace occlp {

namespace {

// Every choice of one interval per axis, the last axis varying fastest.
std::vector<std::vector<interval>> product(const std::vector<std::vector<interval>>& sides)
{
    // Starts from one empty cell, which the first axis extends; starting from no cells would leave
    // the product empty.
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

interval part(const interval& range, int i, int n)
{
    // Neighbouring parts compute their common end by the same expression, and the outer ends are
    // copied from the range, so rounding opens no gap. For [-1, 1] in 4 parts, part 1 is [-0.5,
    // 0].
    const double w = range.sup() - range.inf();
    return interval(i == 0 ? range.inf() : range.inf() + w * i / n,
                    i + 1 == n ? range.sup() : range.inf() + w * (i + 1) / n);
}

} // namespace

interval halve(const interval& side, int half)
{
    const double middle = 0.5 * side.inf() + 0.5 * side.sup();
    return half == 0 ? interval(side.inf(), middle) : interval(middle, side.sup());
}

bool too_narrow(const interval& side)
{
    const double middle = 0.5 * side.inf() + 0.5 * side.sup();
    // True when no double lies strictly between the ends, where halving would give back the whole
    // side as one half. The negated form also catches NaN.
    return !(side.inf() < middle && middle < side.sup());
}

cell_program::cell_program(const control_problem& P, int degree, int first_degree, int initial_cells)
    : P_(P), n_(P.dimension()), coefficients_(P, degree)
{
    for (const state_variable& x : P.states) {
        state_box_.push_back(x.bounds);
        start_box_.push_back(x.initial);
    }
    // Needs both boxes filled, since the basis is built on one and the right-hand sides are
    // evaluated on the other.
    add_degrees(first_degree);
    // The half added to the limit absorbs rounding in pow. With 16 cells allowed, two states get 4
    // parts each (16 cells), three get 2 (8 cells, as 27 is too many).
    int parts = 1;
    while (std::pow(parts + 1, n_) <= initial_cells + 0.5) ++parts;
    std::vector<std::vector<interval>> sides(n_ + 1), terminal_sides(n_);
    for (int k = 0; k < n_; ++k) {
        const state_variable& x = P.states[k];
        for (int i = 0; i < parts; ++i) sides[k].push_back(part(x.bounds, i, parts));
        // A terminal point is one part, exact and never cut.
        const int nt = x.terminal.is_point() ? 1 : parts;
        for (int i = 0; i < nt; ++i) terminal_sides[k].push_back(part(x.terminal, i, nt));
    }
    const int nu = coefficients_.curved_in_control() ? parts : 1;
    for (int j = 0; j < nu; ++j) sides[n_].push_back(part(P.control_bounds, j, nu));
    for (const std::vector<interval>& cell : product(sides)) add_mu({{cell.begin(), cell.end() - 1}, cell.back()});
    for (const std::vector<interval>& cell : product(terminal_sides)) add_nu({cell});
}

int cell_program::columns() const
{
    return coefficients_.mu_corners() * static_cast<int>(mu_.size()) +
           coefficients_.nu_corners() * static_cast<int>(nu_.size()) + 2 * static_cast<int>(tests_.size());
}

// High degrees enter step by step: on coarse cells their bands are so wide
// that their rows bind nothing, and the duals would give refinement no
// direction.
void cell_program::add_degrees(int degree)
{
    // Starts above the degree already reached, so asking for the same or a lower degree adds
    // nothing.
    for (int k = degree_ + 1; k <= degree; ++k)
        for (const multi_index& alpha : chebyshev_series::indices_of_degree(n_, k))
            add_test(chebyshev_series::basis(state_box_, alpha));
    degree_ = std::max(degree_, degree);
}

void cell_program::add_test(chebyshev_series phi, bool combination)
{
    tracked_test t{std::move(phi), next_id_++, interval(), combination};
    // The terminal value enters the rows with a minus sign, so the start value stands negated on
    // the right, as an interval over all initial states.
    t.rhs = -t.phi(start_box_);
    for (auto& K : mu_) K.rows.push_back(coefficients_.liouville(K.data, t.phi));
    for (auto& J : nu_) J.rows.push_back(coefficients_.terminal_value(J.data, t.phi));
    tests_.push_back(std::move(t));
}

// A dual combination holds the earlier ones (each sums the rows of the last
// solve, the previous combination among them), and every row kept costs
// every solve.
void cell_program::drop_old_combinations()
{
    // The bound spares the newest test function. At most one combination goes per call, together
    // with its entry in every cell's rows.
    for (std::size_t t = 0; t + 1 < tests_.size(); ++t) {
        if (!tests_[t].is_combination) continue;
        tests_.erase(tests_.begin() + t);
        for (auto& K : mu_) K.rows.erase(K.rows.begin() + t);
        for (auto& J : nu_) J.rows.erase(J.rows.begin() + t);
        return;
    }
}

long cell_program::add_mu(const mu_cell& cell)
{
    // Ids come from one counter shared with the test functions and terminal cells, so a piece
    // never takes its parent's id and basis keys stay distinct.
    mu_tracked K{coefficients_.data(cell), next_id_++, coefficients_.running_cost(cell), {}};
    for (const tracked_test& t : tests_) K.rows.push_back(coefficients_.liouville(K.data, t.phi));
    mu_.push_back(std::move(K));
    return mu_.back().id;
}

long cell_program::add_nu(const nu_cell& cell)
{
    nu_tracked J{coefficients_.data(cell), next_id_++, coefficients_.terminal_cost(cell), {}};
    for (const tracked_test& t : tests_) J.rows.push_back(coefficients_.terminal_value(J.data, t.phi));
    nu_.push_back(std::move(J));
    return nu_.back().id;
}

namespace {

// Axis n, one past the states, means the control.
interval& side(mu_cell& K, int axis) { return axis < static_cast<int>(K.x.size()) ? K.x[axis] : K.u; }
interval& side(nu_cell& J, int axis) { return J.x[axis]; }

// Each cell of `cells` with an axis is replaced by its halves, made by `add`
// (which appends them to `cells`).
template <class Tracked, class Add>
std::vector<halving> halve_each(std::vector<Tracked>& cells, const std::vector<int>& axes, Add add)
{
    std::vector<halving> done;
    // The old cells move out first because `add` appends to this same vector. `axes` needs one
    // entry per cell in this order; a negative one keeps the cell with its id and rows.
    std::vector<Tracked> old = std::move(cells);
    cells.clear();
    for (std::size_t k = 0; k < old.size(); ++k) {
        const int axis = axes[k];
        if (axis < 0) {
            cells.push_back(std::move(old[k]));
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            auto piece = old[k].cell();
            side(piece, axis) = halve(side(piece, axis), half);
            done.push_back({old[k].id, add(piece), axis, half});
        }
    }
    return done;
}

} // namespace

std::pair<std::vector<halving>, std::vector<halving>> cell_program::halve(const std::vector<int>& mu_axes,
                                                                          const std::vector<int>& nu_axes)
{
    auto mu = halve_each(mu_, mu_axes, [this](const mu_cell& K) { return add_mu(K); });
    auto nu = halve_each(nu_, nu_axes, [this](const nu_cell& J) { return add_nu(J); });
    return {std::move(mu), std::move(nu)};
}

} // namespace occlp
