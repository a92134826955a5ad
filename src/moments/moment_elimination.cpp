/*
 * Solves sparse linear equality rows for as many unknowns as there are independent rows, and later
 * finds the row multipliers that belong to that solution. The elimination reduces copies of the
 * rows, writes every unknown as an affine form in those left free, and records which rows and
 * pivots it used. The multipliers are then computed from that record and from the unreduced rows,
 * so both calls must get the same rows in the same order.
 */
#include "occlp/moments/moment_elimination.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace occlp {

namespace {

// Entries below this share of their row's largest are rounding residue.
constexpr double negligible = 1e-14;
// A pivot is at least this share of its row's largest entry.
constexpr double threshold = 0.25;

// An empty row gives 0, which eliminate then counts as dependent.
double largest(const linear_form& row)
{
    double m = 0.0;
    for (const auto& [j, a] : row) m = std::max(m, std::fabs(a));
    return m;
}

} // namespace

eliminated_unknowns eliminate(const std::vector<linear_form>& rows_in, const std::vector<double>& rhs_in, int unknowns)
{
    std::vector<linear_form> rows = rows_in;
    std::vector<double> rhs = rhs_in;
    const int m = static_cast<int>(rows.size());
    // The rows that have an entry in each column. It must follow each insertion and erasure in
    // rows, because the pivot choice relies on its sizes and the elimination on its members.
    std::vector<std::set<int>> column_rows(unknowns);
    for (int i = 0; i < m; ++i)
        for (const auto& [j, a] : rows[i]) column_rows[j].insert(i);

    eliminated_unknowns E;
    std::vector<int> pivot_of_row(m, -1);
    std::vector<bool> done(m, false);
    const double scale = [&] {
        double s = 0.0;
        for (const linear_form& r : rows) s = std::max(s, largest(r));
        return s;
    }();
    for (int step = 0; step < m; ++step) {
        // The shortest row left goes first, so that subtracting it brings few new entries into the
        // others.
        int best = -1;
        for (int i = 0; i < m; ++i)
            if (!done[i] && (best < 0 || rows[i].size() < rows[best].size())) best = i;
        done[best] = true;
        linear_form& row = rows[best];
        const double row_largest = largest(row);
        // Nothing but rounding is left, so the row is a combination of earlier ones. With x + y =
        // 1 given twice the second becomes 0 = 0 and is dropped; with x + y = 1 and x + y = 2 it
        // becomes 0 = 1 and throws.
        if (row_largest <= negligible * scale) {
            E.largest_dependent_residual = std::max(E.largest_dependent_residual, std::fabs(rhs[best]));
            if (std::fabs(rhs[best]) > 1e-9 * std::max(1.0, scale))
                throw inconsistent_rows("no measures satisfy the moment rows");
            for (const auto& [j, a] : row) column_rows[j].erase(best);
            row.clear();
            continue;
        }
        // Of the entries 1, 3 and 8 the last two reach the limit of 2, and the one whose column
        // has fewer rows is taken; a tie keeps the first met.
        int pivot = -1;
        for (const auto& [j, a] : row)
            if (std::fabs(a) >= threshold * row_largest &&
                (pivot < 0 || column_rows[j].size() < column_rows[pivot].size()))
                pivot = j;
        const double a_pivot = row.at(pivot);
        for (auto& [j, a] : row) a /= a_pivot;
        rhs[best] /= a_pivot;
        // A copy, since the loop erases from this very set. It includes rows solved earlier, which
        // is what leaves each solved row with its own pivot and free unknowns alone.
        const std::vector<int> others(column_rows[pivot].begin(), column_rows[pivot].end());
        for (const int r : others) {
            if (r == best) continue;
            const double factor = rows[r].at(pivot);
            const double keep = negligible * largest(rows[r]);
            for (const auto& [j, a] : row) {
                double& entry = rows[r][j];
                entry -= factor * a;
                // The pivot entry goes whatever rounding leaves of it. An entry that was absent
                // starts at 0 and stays only if it ends above keep.
                if (j == pivot || std::fabs(entry) <= keep) {
                    rows[r].erase(j);
                    column_rows[j].erase(r);
                } else {
                    column_rows[j].insert(r);
                }
            }
            rhs[r] -= factor * rhs[best];
        }
        pivot_of_row[best] = pivot;
        E.independent_rows.push_back(best);
        E.pivots.push_back(pivot);
    }

    std::vector<int> position(unknowns, -1);
    std::vector<bool> is_pivot(unknowns, false);
    for (const int p : E.pivots) is_pivot[p] = true;
    for (int j = 0; j < unknowns; ++j)
        if (!is_pivot[j]) {
            position[j] = static_cast<int>(E.free.size());
            E.free.push_back(j);
        }
    E.unknown.assign(unknowns, affine_form{});
    for (const int j : E.free) E.unknown[j].terms[position[j]] = 1.0;
    for (std::size_t s = 0; s < E.pivots.size(); ++s) {
        const int r = E.independent_rows[s];
        affine_form& form = E.unknown[E.pivots[s]];
        form.constant = rhs[r];
        // The other terms change sign as they move to the right: 2x + 4y = 6 with pivot x was
        // scaled to x + 2y = 3 and gives x = 3 - 2y.
        for (const auto& [j, a] : rows[r])
            if (j != E.pivots[s]) form.terms[position[j]] -= a;
    }
    return E;
}

std::vector<double> row_multipliers(const std::vector<linear_form>& rows, const eliminated_unknowns& E,
                                    const std::vector<double>& g)
{
    // Solve B^T w = g_P, B the independent rows restricted to the pivot
    // columns: (B^T)[s][t] = rows[independent_rows[t]][pivots[s]].
    const int n = static_cast<int>(E.pivots.size());
    std::vector<std::vector<double>> M(n, std::vector<double>(n + 1, 0.0));
    for (int t = 0; t < n; ++t)
        for (int s = 0; s < n; ++s) {
            const linear_form& row = rows[E.independent_rows[t]];
            const auto it = row.find(E.pivots[s]);
            if (it != row.end()) M[s][t] = it->second;
        }
    for (int s = 0; s < n; ++s) M[s][n] = g[E.pivots[s]];
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[p][c])) p = r;
        // This swaps equations, not unknowns, so solution[t] still belongs to independent_rows[t].
        std::swap(M[c], M[p]);
        if (M[c][c] == 0.0) throw std::runtime_error("the pivot rows are singular");
        for (int r = c + 1; r < n; ++r) {
            const double f = M[r][c] / M[c][c];
            if (f == 0.0) continue;
            for (int k = c; k <= n; ++k) M[r][k] -= f * M[c][k];
        }
    }
    std::vector<double> solution(n);
    for (int c = n - 1; c >= 0; --c) {
        double v = M[c][n];
        for (int k = c + 1; k < n; ++k) v -= M[c][k] * solution[k];
        solution[c] = v / M[c][c];
    }
    std::vector<double> w(rows.size(), 0.0);
    for (int t = 0; t < n; ++t) w[E.independent_rows[t]] = solution[t];
    return w;
}

} // namespace occlp
