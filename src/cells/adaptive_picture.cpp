/*
 * Writes the relaxation's cells and its x-marginal as plain text columns. The two outputs are
 * independent: a cells file that cannot be opened does not keep the marginal from being written.
 */
#include "occlp/cells/adaptive_picture.h"

#include <fstream>
#include <vector>

#include "occlp/interval/output_file.h"

namespace occlp {

void write_adaptive_picture_data(const adaptive_result& result, const std::string& cells_file,
                                 const std::string& marginal_file)
{
    std::ofstream cells;
    if (open_output(cells, cells_file)) {
        // 17 significant digits let a double be read back unchanged.
        cells.precision(17);
        for (std::size_t k = 0; k < result.cells.size(); ++k) {
            const mu_cell& K = result.cells[k];
            for (const interval& side : K.x) cells << side.inf() << ' ' << side.sup() << ' ';
            cells << K.u.inf() << ' ' << K.u.sup() << ' ' << result.cell_mass[k]
                  << ' ' << result.cell_mean_control[k] << '\n';
        }
    }
    const state_marginal marginal_of_x = x_marginal(result);
    const std::vector<double>& ends = marginal_of_x.ends;
    const std::vector<double>& mass = marginal_of_x.mass;
    std::ofstream marginal;
    if (!open_output(marginal, marginal_file)) return;
    marginal.precision(17);
    double below = 0.0;
    for (std::size_t i = 0; i < mass.size(); ++i) {
        below += mass[i];
        // `ends` has one entry more than `mass` and its values are distinct and increasing, so the
        // width is positive: mass 0.2 on [0, 0.5] has density 0.4.
        marginal << ends[i] << ' ' << ends[i + 1] << ' ' << mass[i] << ' ' << mass[i] / (ends[i + 1] - ends[i]) << ' '
                 << below << '\n';
    }
}

} // namespace occlp
