#include "occlp/moments/program_round.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "occlp/moments/solver_progress.h"
#include "occlp/problem/stop_request.h"

namespace occlp {

std::string why_no_next_round(double seconds_left)
{
    if (stop_requested()) return "a stop was asked for";
    if (!(seconds_left > 0.0)) return "the time limit passed";
    return "";
}

solved_program solve_program(const moment_program& program, const moment_options& options, double seconds_left,
                             std::ostream* progress, moment_round& round)
{
    solved_program out;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds_since_start = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    try {
        out.E = eliminate(program.rows, program.rhs, static_cast<int>(program.unknowns.size()));
    } catch (const inconsistent_rows& error) {
        round.solver_status = error.what();
        return out;
    }
    out.sdp = semidefinite_form(program, out.E);
    round.sdp_variables = out.sdp.variables;
    round.blocks = static_cast<int>(out.sdp.block_sizes.size());
    for (const int s : out.sdp.block_sizes) round.largest_block = std::max(round.largest_block, s);
    csdp_settings settings;
    settings.seconds = seconds_left - seconds_since_start();
    settings.threads = options.solver_threads;
    settings.sweep_ranks = options.sweep_ranks;
    std::optional<progress_line> line;
    if (progress) {
        line.emplace(*progress, options.progress_on_terminal, round.order, settings.seconds, 2.0, round.slabs);
        settings.observer = [&line](const sdp_iterate& at) { line->show(at); };
    }
    out.solution = solve_with_csdp(out.sdp, settings);
    line.reset();
    round.solver_status = out.solution.status;
    round.sdp_seconds = seconds_since_start();
    out.usable = out.solution.usable();
    if (out.usable) round.sdp_value = out.solution.value;
    return out;
}

} // namespace occlp
