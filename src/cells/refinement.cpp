/*
 * Halves the cells that an assessment singles out and hands the solver a starting basis for the
 * new columns. Positions in the assessment index the program's own cells, so it must come from
 * this program as it stood before halving. The column limit is checked before anything changes;
 * after halving, the parents' statuses are passed on by key for the next solve to pick up.
 */
#include "occlp/cells/refinement.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "occlp/cells/assembly.h"

namespace occlp {

namespace {

// Positions of the cells to halve: mu's from 0, nu's as -1 - position.
std::vector<long> marked_cells(const assessment& assessed, double marking_share)
{
    std::vector<std::pair<double, long>> ranked; // indicator, position
    double sum = 0.0;
    for (std::size_t k = 0; k < assessed.mu.size(); ++k)
        ranked.push_back({assessed.mu[k].indicator, static_cast<long>(k)}), sum += assessed.mu[k].indicator;
    for (std::size_t k = 0; k < assessed.nu.size(); ++k)
        ranked.push_back({assessed.nu[k].indicator, -1 - static_cast<long>(k)}), sum += assessed.nu[k].indicator;
    // Stable, so that equal indicators keep mu before nu and the program's order within each.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto of = [&](long position) -> const cell_assessment& {
        return position < 0 ? assessed.nu[-1 - position] : assessed.mu[position];
    };
    std::vector<long> marked;
    double carried = 0.0;
    for (const auto& [indicator, position] : ranked) {
        // A cell that cannot be split is passed over, yet its indicator stays in the sum, so later
        // cells make up the share. With indicators 5, 3, 2 and a share of 0.5, the first alone is
        // marked; if it has no axis, the other two are.
        if (of(position).axis < 0) continue;
        // No indicator at all: the bands are so wide that no row binds
        // and the duals point nowhere; every cell is halved.
        if (sum > 0.0 && (carried >= marking_share * sum || !(indicator > 0.0))) break;
        marked.push_back(position);
        carried += indicator;
    }
    // Keeps a competitive cell that is already marked from being listed twice, which would count
    // its growth twice.
    std::vector<bool> taken(assessed.mu.size(), false), taken_nu(assessed.nu.size(), false);
    for (const long position : marked) (position >= 0 ? taken[position] : taken_nu[-1 - position]) = true;
    for (std::size_t k = 0; k < assessed.mu.size(); ++k)
        if (!taken[k] && assessed.mu[k].axis >= 0 && assessed.mu[k].competitive) marked.push_back(static_cast<long>(k));
    for (std::size_t k = 0; k < assessed.nu.size(); ++k)
        if (!taken_nu[k] && assessed.nu[k].axis >= 0 && assessed.nu[k].competitive)
            marked.push_back(-1 - static_cast<long>(k));
    return marked;
}

// The halves' corners on the parent's outer side keep its corners' status.
template <class Key>
void carry_basis(const std::vector<halving>& halvings, int corners, Key key, warm_solver& solver)
{
    // Bit h.axis of a corner number is its side along the cut: for axis 1 and half 1, corners 2
    // and 3 of 4 inherit. A parent corner thus passes its status to the half on its own side, not
    // to both; corners on the cut get none.
    for (const halving& h : halvings)
        for (int corner = 0; corner < corners; ++corner)
            if ((corner >> h.axis & 1) == h.half) solver.inherit(key(h.parent, corner), key(h.child, corner));
}

} // namespace

bool refine(cell_program& program, const assessment& assessed, double marking_share, int max_columns,
            warm_solver& solver)
{
    const std::vector<long> marked = marked_cells(assessed, marking_share);
    if (marked.empty()) return false;
    const int mu_corners = program.coefficients().mu_corners(), nu_corners = program.coefficients().nu_corners();
    int growth = 0;
    // A halved cell adds one cell's worth of columns: three marked mu cells of 4 corners add 12.
    for (const long position : marked) growth += position >= 0 ? mu_corners : nu_corners;
    if (program.columns() + growth > max_columns) return false;

    std::vector<int> mu_axes(assessed.mu.size(), -1), nu_axes(assessed.nu.size(), -1);
    for (const long position : marked)
        if (position >= 0) mu_axes[position] = assessed.mu[position].axis;
        else nu_axes[-1 - position] = assessed.nu[-1 - position].axis;
    const auto [mu_halvings, nu_halvings] = program.halve(mu_axes, nu_axes);
    carry_basis(mu_halvings, mu_corners, mu_key, solver);
    carry_basis(nu_halvings, nu_corners, nu_key, solver);
    return true;
}

} // namespace occlp
