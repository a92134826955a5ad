/*
 * Turns the outcome of a run of the moment method into text: a report on a stream, and a table of
 * the proved bound W over a plane for plotting. The report reads stored results alone, above all
 * the history of rounds, from which it picks the one behind the final bound. The table instead
 * evaluates W through value_at at each grid point. Neither output depends on the other.
 */
#include "occlp/moments/moment_report.h"

#include <fstream>
#include <ostream>

#include "occlp/interval/decimal_bounds.h"
#include "occlp/interval/output_file.h"

namespace occlp {

namespace {

// The first line, as every method's, and which bound it is: the
// hierarchy's, or T min l + min m where the hierarchy proved less.
void write_bound_line(std::ostream& out, const moment_result& result)
{
    out << "proved lower bound of the optimal cost: ";
    if (result.feasible != feasibility::not_refuted) {
        out << "none: " << result.infeasible_because << '\n';
        return;
    }
    if (!std::isfinite(result.proved_bound)) {
        out << "none (nothing was proved)\n";
        return;
    }
    // Printed through decimal_below and not by the stream, whose rounding to nearest could show a
    // number above the one proved.
    out << decimal_below(result.proved_bound, 12) << '\n';
    if (result.bound_is_least_cost())
        out << "the bound is T min l + min m over the boxes; the moment hierarchy proved "
            << (std::isfinite(result.hierarchy_bound) ? decimal_below(result.hierarchy_bound, 12) : "nothing") << '\n';
    else
        out << "the bound is the moment hierarchy's; T min l + min m over the boxes gives "
            << (std::isfinite(result.least_cost_bound) ? decimal_below(result.least_cost_bound, 12) : "nothing")
            << '\n';
}

} // namespace

void write_moment_report(std::ostream& out, const control_problem& P, const moment_result& result,
                         const std::string& stopped_because)
{
    write_bound_line(out, result);
    for (const std::string& line : result.liftings) out << "lifted: " << line << '\n';
    // The stream belongs to the caller, so its flags and precision are kept here and put back at
    // the end; the precision changes several times in between.
    const auto flags = out.flags();
    const auto precision = out.precision(12);
    // The round that proved the bound: slabs and cells solve one order in
    // many rounds, and a later one of the same order may have failed.
    const moment_round* best = nullptr;
    // The first round of best_order is the fallback, and each later one whose bound equals
    // hierarchy_bound exactly replaces it. With order 3 proving 1.0, 1.4 and then NaN, and
    // hierarchy_bound 1.4, the second round is kept, as NaN equals nothing.
    for (const moment_round& r : result.history)
        if (r.order == result.best_order && result.best_order > 0 &&
            (!best || r.proved_bound == result.hierarchy_bound))
            best = &r;
    if (best) {
        out << "value of the semidefinite program (not proved): " << best->sdp_value << '\n';
        out << "order: " << best->order << ", free moments: " << best->sdp_variables << ", blocks: " << best->blocks
            << ", the largest " << best->largest_block << '\n';
        out << "proof: start term " << best->start_term << ", running term " << best->running_term
            << ", terminal term " << best->terminal_term << '\n';
        if (!std::isnan(best->proxy_cost)) {
            out.precision(3);
            out << "proxies for the data that are not polynomials: within " << best->proxy_error
                << " of them, costing the bound " << best->proxy_cost << '\n';
        }
    }
    out.precision(3);
    double sdp_seconds = 0.0, proof_seconds = 0.0;
    for (const moment_round& r : result.history) {
        sdp_seconds += r.sdp_seconds;
        proof_seconds += r.proof_seconds;
    }
    out << "seconds: SDP " << sdp_seconds << ", proof " << proof_seconds << '\n';
    for (const moment_round& r : result.history) {
        out << "order " << r.order << ": ";
        out.precision(12);
        // A round whose SDP value is NaN has no figures to show, so its solver status is printed
        // in their place.
        if (std::isnan(r.sdp_value)) out << r.solver_status;
        else out << "SDP value " << r.sdp_value << ", proved " << r.proved_bound;
        out.precision(3);
        out << " (" << r.sdp_seconds << " s + " << r.proof_seconds << " s)\n";
    }
    out << "stopped because " << stopped_because << '\n';
    if (P.known_optimal_cost) {
        out.precision(12);
        out << "known optimal cost: " << *P.known_optimal_cost << '\n';
        out.precision(3);
        if (result.feasible == feasibility::not_refuted && std::isfinite(result.proved_bound))
            out << "gap of the proved bound to it: " << *P.known_optimal_cost - result.proved_bound << '\n';
    }
    out.flags(flags);
    out.precision(precision);
}

void write_value_function_data(const control_problem& P, const moment_result& result, const std::string& file)
{
    // With no order that proved a bound the file is not even opened, so one left by an earlier run
    // stays as it is.
    if (result.best_order == 0) return;
    std::ofstream out;
    if (!open_output(out, file)) return;
    out.precision(10);
    const int n = P.dimension();
    std::vector<double> x(n);
    // From the third state on these midpoints hold for the whole grid; the entries before are
    // overwritten at each point.
    for (int k = 0; k < n; ++k) x[k] = P.states[k].initial.mid();
    const interval a_range = n == 1 ? interval(0.0, P.horizon) : P.states[0].bounds.around;
    const interval b_range = n == 1 ? P.states[0].bounds : P.states[1].bounds;
    const int parts = 100;
    for (int i = 0; i <= parts; ++i) {
        // The product is formed in floating point before the division, so nothing is truncated:
        // over [-1, 1], i = 25 gives -1 + 2 * 25 / 100 = -0.5.
        const double a = a_range.inf() + (a_range.sup() - a_range.inf()) * i / parts;
        for (int j = 0; j <= parts; ++j) {
            const double b = b_range.inf() + (b_range.sup() - b_range.inf()) * j / parts;
            double t = 0.0;
            if (n == 1) {
                t = a;
                x[0] = b;
            } else {
                x[0] = a;
                x[1] = b;
            }
            out << a << ' ' << b << ' ' << value_at(result, t, x) << '\n';
        }
        out << '\n';
    }
}

} // namespace occlp
