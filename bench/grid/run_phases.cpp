// Times every phase of the full turnpike run separately, in the driver's
// order, and reports the peak memory of the process against GLPK's own peak.
// Runs in a fresh temporary directory; the program's listing (standard
// output) is discarded, the table goes to standard error.
//
//   build/bench/run_phases
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "occlp/grid/dual_bound.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"

using namespace occlp;

namespace {

// One row of the final table. Rows stay in the order the phases ran, and the totals are sums over
// them.
struct phase {
    std::string name;
    bool ours; // false for the phases that are GLPK's alone: export and simplex
    double wall;
    double cpu;
};

// User plus system time of the whole process since its start, so a phase's cost is the difference
// of two calls. Seconds and microseconds come in separate fields: 2 s + 1 s and 300000 + 200000
// microseconds give 3.5.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace

int main()
{
    // mkdtemp overwrites the six X in place, hence a writable array and not a pointer to a
    // literal. The program then moves into the directory, because the files it leaves have
    // relative names.
    char directory[] = "/tmp/occlp-phases-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0 || std::system("mkdir output") != 0) {
        std::cerr << "run_phases: cannot prepare a working directory\n";
        return 1;
    }
    // From here on only standard error reaches the user, so progress, errors and the table must
    // all go to std::cerr.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;

    std::vector<phase> phases;
    // Runs `body` once and appends its row. Both clocks are read before the progress line is
    // printed, so that output is not charged to the phase.
    auto timed = [&](const std::string& name, bool ours, const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        body();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        phases.push_back({name, ours, wall.count(), cpu_seconds() - cpu_start});
        std::cerr << "run_phases: " << name << " done\n";
    };

    // Declared outside the timed lambda so that the problem outlives its phase; the reference
    // below may be bound only once that phase has filled the pointer.
    std::unique_ptr<vinter> made;
    timed("grids, columns and objective", true, [&] { made = make_turnpike(250); });
    vinter& problem = *made;
    // Every step appends to the same problem, so the phases build on each other and cannot be
    // reordered or repeated on their own.
    for (const grid_step& step : grid_schedule()) timed(step.name, true, [&] { step.append(problem); });
    timed("export (glp_write_lp)", false, [&] { problem.write(); });
    timed("simplex (glp_simplex)", false, [&] { problem.run_simplex(); });
    timed("scene", true, [&] { problem.write_scene("turnpike.pov"); });
    // Kept outside the lambda because the closing report prints its value and its gap to the LP
    // value.
    dual_bound bound{};
    timed("certified bound", true, [&] { bound = certify_lower_bound(problem.lp.get()); });

    double total_wall = 0, total_cpu = 0, ours_wall = 0, ours_cpu = 0;
    std::cerr << std::fixed << std::setprecision(3) << "\n"
              << std::left << std::setw(40) << "phase" << std::right << std::setw(10) << "wall s" << std::setw(10)
              << "cpu s\n";
    for (const phase& p : phases) {
        std::cerr << std::left << std::setw(40) << p.name << std::right << std::setw(10) << p.wall << std::setw(10)
                  << p.cpu << '\n';
        total_wall += p.wall;
        total_cpu += p.cpu;
        // Export and simplex count in the totals only: with 8 s in all and 6 s in those two, the
        // share printed below is 25.0 %.
        if (p.ours) {
            ours_wall += p.wall;
            ours_cpu += p.cpu;
        }
    }
    std::cerr << std::left << std::setw(40) << "total" << std::right << std::setw(10) << total_wall << std::setw(10)
              << total_cpu << '\n'
              << std::left << std::setw(40) << "ours (all but export and simplex)" << std::right << std::setw(10)
              << ours_wall << std::setw(10) << ours_cpu << '\n'
              << "share of ours in the run: " << std::setprecision(1) << 100.0 * ours_wall / total_wall
              << " % of wall time, " << 100.0 * ours_cpu / total_cpu << " % of cpu time\n";

    // Both figures are high-water marks, so one reading at the end covers all phases. On Linux
    // ru_maxrss is in KiB and GLPK reports bytes, hence the different divisors to reach MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    size_t glpk_peak = 0;
    glp_mem_usage(nullptr, nullptr, nullptr, &glpk_peak);
    const double process_mb = usage.ru_maxrss / 1024.0;
    const double glpk_mb = glpk_peak / (1024.0 * 1024.0);
    std::cerr << "peak memory: process " << process_mb << " MiB, GLPK " << glpk_mb << " MiB, ratio "
              << std::setprecision(2) << process_mb / glpk_mb << '\n'
              << "objective value " << std::setprecision(9) << glp_get_obj_val(problem.lp.get()) << ", "
              << problem.cardinal_variable() << " columns, " << problem.cardinal_contraints() << " rows\n"
              << "proved lower bound " << bound.value << ", gap to the LP value " << std::setprecision(3)
              << std::scientific << bound.lp_value - bound.value << '\n';
    // rmdir removes only empty directories, so the files go first, and the process steps out of
    // the scratch directory before deleting it.
    std::remove("test.lp");
    std::remove("output/turnpike.pov");
    rmdir("output");
    chdir("/");
    rmdir(directory);
    return 0;
}
