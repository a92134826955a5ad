/*
 * Turns a moment program into a semidefinite program in its free variables and writes that in the
 * sparse SDPA text format. Each unknown is replaced by its affine form, in the cost as well as in
 * the blocks. Constants go to objective_constant and matrix 0, and free variable k goes to
 * objective[k] and matrix k + 1. Indices of blocks, rows and columns count from 0 in memory and
 * from 1 in the text.
 */
#include "occlp/moments/semidefinite_program.h"

#include <map>
#include <ostream>
#include <tuple>

namespace occlp {

semidefinite_program semidefinite_form(const moment_program& program, const eliminated_unknowns& E)
{
    semidefinite_program sdp;
    sdp.variables = static_cast<int>(E.free.size());
    sdp.objective.assign(sdp.variables, 0.0);
    for (std::size_t j = 0; j < program.cost.size(); ++j) {
        if (program.cost[j] == 0.0) continue;
        // A cost of 2 on the unknown 3 + 4 z_0 adds 6 to the constant and 8 to objective[0].
        sdp.objective_constant += program.cost[j] * E.unknown[j].constant;
        for (const auto& [k, a] : E.unknown[j].terms) sdp.objective[k] += program.cost[j] * a;
    }
    for (const moment_block& block : program.blocks) {
        // (matrix, i, j) -> value, so that repeated contributions add up.
        std::map<std::tuple<int, int, int>, double> values;
        bool reached = false;
        const int n = static_cast<int>(block.basis.size());
        // Only the upper triangle is visited, and entries[i] starts at the diagonal, hence the
        // index j - i.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                for (const auto& [u, c] : block.entries[i][j - i]) {
                    const affine_form& form = E.unknown[u];
                    // The entry is sum_k z_k A_k - C: C takes minus the constant.
                    values[{0, i, j}] -= c * form.constant;
                    for (const auto& [k, a] : form.terms) {
                        values[{k + 1, i, j}] += c * a;
                        reached = true;
                    }
                }
        // A block without a free variable gives the solver nothing to decide and is left out. The
        // -1 keeps block_of aligned with program.blocks.
        if (!reached || n == 0) {
            sdp.block_of.push_back(-1);
            continue;
        }
        const int b = static_cast<int>(sdp.block_sizes.size());
        sdp.block_of.push_back(b);
        sdp.block_sizes.push_back(n);
        // Contributions that cancelled exactly are dropped. The map's order lists each block's
        // entries by matrix, then row, then column.
        for (const auto& [key, v] : values)
            if (v != 0.0) sdp.entries.push_back({std::get<0>(key), b, std::get<1>(key), std::get<2>(key), v});
    }
    return sdp;
}

void write_sdpa(std::ostream& out, const semidefinite_program& sdp)
{
    // Seventeen significant digits let a double be read back unchanged. The objective's constant
    // is not written, so it has to be added to the optimum that a solver reports.
    out.precision(17);
    out << sdp.variables << "\n" << sdp.block_sizes.size() << "\n";
    for (const int s : sdp.block_sizes) out << s << ' ';
    out << "\n";
    for (const double c : sdp.objective) out << c << ' ';
    out << "\n";
    for (const sdp_entry& e : sdp.entries)
        out << e.matrix << ' ' << e.block + 1 << ' ' << e.i + 1 << ' ' << e.j + 1 << ' ' << e.value << "\n";
}

} // namespace occlp
