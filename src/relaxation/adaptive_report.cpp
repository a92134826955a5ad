/*
 * Turns a finished adaptive result into text for people and columns of numbers for plotting. The
 * report goes to a stream the caller owns, the picture data to two files opened here by name. Both
 * functions only read the result, and the second pairs its cells with their masses and mean
 * controls by index.
 */
#include "adaptive_report.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <vector>

#include "dual_bound.h"
#include "output_file.h"

void write_adaptive_report(std::ostream& out, const control_problem& P, const adaptive_result& result)
{
    out << "proved lower bound of the optimal cost: " << decimal_below(result.proved_bound, 12) << '\n';
    // The caller's stream settings are saved here and put back at the end, since the precision
    // switches between 12 and 3 digits below.
    const auto flags = out.flags();
    const auto precision = out.precision(12);
    out << "LP value (not proved): " << result.lp_value << '\n';
    out.precision(3);
    out << "estimated remaining gap: " << result.estimated_gap << '\n';
    out << "rounds: " << result.rounds << ", columns: " << result.columns << ", rows: " << result.rows << '\n';
    out << "stopped because " << result.stopped_because << '\n';
    if (P.known_optimal_cost) {
        out.precision(12);
        out << "known optimal cost: " << *P.known_optimal_cost << '\n';
        out.precision(3);
        out << "gap of the proved bound to it: " << *P.known_optimal_cost - result.proved_bound << '\n';
    }
    out.flags(flags);
    out.precision(precision);
}

void write_adaptive_picture_data(const adaptive_result& result, const std::string& cells_file,
                                 const std::string& marginal_file)
{
    std::ofstream cells;
    if (open_output(cells, cells_file)) {
        cells.precision(17);
        for (std::size_t k = 0; k < result.cells.size(); ++k) {
            const mu_cell& K = result.cells[k];
            cells << K.x.inf() << ' ' << K.x.sup() << ' ' << K.u.inf() << ' ' << K.u.sup() << ' ' << result.cell_mass[k]
                  << ' ' << result.cell_mean_control[k] << '\n';
        }
    }
    // Cells may overlap in x, so all their ends become breakpoints: [0, 0.5] and [0, 0.25] give 0,
    // 0.25, 0.5.
    std::vector<double> ends;
    for (const mu_cell& K : result.cells) {
        ends.push_back(K.x.inf());
        ends.push_back(K.x.sup());
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    // Without the test for no cells, the unsigned size minus one would wrap around.
    std::vector<double> mass(ends.empty() ? 0 : ends.size() - 1, 0.0);
    for (std::size_t k = 0; k < result.cells.size(); ++k) {
        const mu_cell& K = result.cells[k];
        const double width = K.x.sup() - K.x.inf();
        for (std::size_t i = 0; i < mass.size(); ++i) {
            // Zero or negative when the cell misses the piece. A cell [0, 0.5] of mass 0.4 gives
            // [0, 0.25] the share 0.4 * 0.25 / 0.5 = 0.2.
            const double overlap = std::min(ends[i + 1], K.x.sup()) - std::max(ends[i], K.x.inf());
            if (overlap > 0.0) mass[i] += result.cell_mass[k] * overlap / width;
        }
    }
    std::ofstream marginal;
    if (!open_output(marginal, marginal_file)) return;
    marginal.precision(17);
    double below = 0.0;
    for (std::size_t i = 0; i < mass.size(); ++i) {
        below += mass[i];
        marginal << ends[i] << ' ' << ends[i + 1] << ' ' << mass[i] << ' ' << mass[i] / (ends[i + 1] - ends[i]) << ' '
                 << below << '\n';
    }
}
