// CSDP beside the other SDP solvers of Debian that read SDPA's sparse format
// (SDPA, `sdpa`; DSDP, `dsdp5`), on the moment method's programs: each
// solver's wall time with one thread, the value of the moments it returns
// and the bound that its Gram matrices prove (the moment method's proof, as
// for CSDP). A solver that is not installed is left out. Prints a markdown
// table on standard output.
//
//   build/bench/sdp_solvers [PROBLEM_FILE:ORDER ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "moment_programs.h"

using namespace occlp;
namespace fs = std::filesystem;

namespace {

bool installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

std::optional<double> timed_run(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return seconds_since(start);
}

std::vector<symmetric_matrix> empty_blocks(const semidefinite_program& sdp)
{
    std::vector<symmetric_matrix> blocks;
    for (const int n : sdp.block_sizes) blocks.emplace_back(n, std::vector<double>(n, 0.0));
    return blocks;
}

// The numbers of SDPA's output after `name = `, braces and commas skipped,
// up to the next `name =` or the end.
std::vector<double> sdpa_numbers(const std::string& text, const std::string& name)
{
    std::vector<double> numbers;
    const std::size_t at = text.find(name + " =");
    if (at == std::string::npos) return numbers;
    std::size_t end = text.find(" =", at + name.size() + 2);
    std::string part = text.substr(at + name.size() + 2, end == std::string::npos ? std::string::npos : end - at);
    if (end != std::string::npos) part = part.substr(0, part.rfind('\n'));
    for (char& c : part)
        if (c == '{' || c == '}' || c == ',') c = ' ';
    std::istringstream in(part);
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

// SDPA's xVec is z, its yMat the Gram matrices (dense, block by block).
std::optional<sdp_solution> read_sdpa(const fs::path& file, const semidefinite_program& sdp)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    sdp_solution s;
    s.code = 0;
    s.z = sdpa_numbers(text.str(), "xVec");
    const std::vector<double> y = sdpa_numbers(text.str(), "yMat");
    if (static_cast<int>(s.z.size()) != sdp.variables) return std::nullopt;
    s.gram = empty_blocks(sdp);
    std::size_t k = 0;
    for (symmetric_matrix& X : s.gram)
        for (auto& row : X)
            for (double& v : row) {
                if (k >= y.size()) return std::nullopt;
                v = y[k++];
            }
    const std::size_t phase = text.str().find("phase.value  = ");
    if (phase != std::string::npos)
        s.status = text.str().substr(phase + 15, text.str().find_first_of(" \n", phase + 15) - phase - 15);
    return s;
}

// DSDP's -save file: y (z) on a line, then "matrix block i j value", its X
// as matrix 2.
std::optional<sdp_solution> read_dsdp(const fs::path& file, const semidefinite_program& sdp)
{
    std::ifstream in(file);
    sdp_solution s;
    s.code = 0;
    s.status = "";
    s.z.assign(sdp.variables, 0.0);
    for (double& v : s.z)
        if (!(in >> v)) return std::nullopt;
    s.gram = empty_blocks(sdp);
    int matrix = 0, block = 0, i = 0, j = 0;
    for (double v; in >> matrix >> block >> i >> j >> v;)
        if (matrix == 2 && block >= 1 && block <= static_cast<int>(s.gram.size())) {
            symmetric_matrix& X = s.gram[block - 1];
            if (i >= 1 && j >= 1 && i <= static_cast<int>(X.size()) && j <= static_cast<int>(X.size()))
                X[i - 1][j - 1] = X[j - 1][i - 1] = v;
        }
    return s;
}

void print_row(const moment_sdp& m, int order, const char* solver, double seconds, const sdp_solution& s)
{
    double value = m.sdp.objective_constant;
    for (int k = 0; k < m.sdp.variables; ++k) value += m.sdp.objective[k] * s.z[k];
    const double bound = proved_bound(m, s);
    const double optimum = m.P.known_optimal_cost.value_or(NAN);
    std::printf("| %s | %d | %d | %s%s%s | %.3g | %.12g | %.12g | %.2g |\n", m.P.name.c_str(), order, m.sdp.variables,
                solver, s.status.empty() ? "" : ", ", s.status.c_str(), seconds, value, bound, optimum - bound);
    std::fflush(stdout);
}

// SDPA's default parameters but its tolerances (1e-7 by default), printing
// z and the Gram matrices in full.
void write_sdpa_parameters(const fs::path& file, const char* tolerance)
{
    std::ofstream out(file);
    out << "100 maxIteration\n"
        << tolerance << " epsilonStar\n1.0E2 lambdaStar\n2.0 omegaStar\n-1.0E5 lowerBound\n"
        << "1.0E5 upperBound\n0.1 betaStar\n0.2 betaBar\n0.9 gammaStar\n"
        << tolerance << " epsilonDash\n"
        << "%+.17e xPrint\nNOPRINT XPrint\n%+.17e YPrint\n%+10.16e infPrint\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> cases;
    for (int k = 1; k < argc; ++k) cases.emplace_back(argv[k]);
    if (cases.empty())
        cases = {"bench/moments/four_state_chain.toml:2", "bench/moments/four_state_chain.toml:3",
                 "examples/turnpike.toml:6", "examples/chain.toml:3"};
    char pattern[] = "/tmp/occlp-sdp-solvers-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    const char* const sdpa_tolerances[] = {"1.0E-7", "1.0E-10"};
    for (const char* tolerance : sdpa_tolerances)
        write_sdpa_parameters(dir / (tolerance + std::string(".sdpa")), tolerance);
    const bool sdpa = installed("sdpa"), dsdp = installed("dsdp5");
    const std::string quiet = " > /dev/null 2>&1";
    const std::string one_thread = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 ";
    std::printf("| problem | order | free moments | solver | wall s | SDP value | proved bound | gap |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const std::string& c : cases) {
        const std::size_t colon = c.rfind(':');
        const int order = std::atoi(c.substr(colon + 1).c_str());
        const moment_sdp m(c.substr(0, colon), order);
        {
            std::ofstream out(dir / "program.dat-s");
            write_sdpa(out, m.sdp);
        }
        csdp_settings run;
        run.threads = 1;
        auto start = std::chrono::steady_clock::now();
        const sdp_solution csdp = solve_with_csdp(m.sdp, run);
        const double csdp_seconds = seconds_since(start);
        if (csdp.usable()) print_row(m, order, "CSDP", csdp_seconds, csdp);
        const std::string data = (dir / "program.dat-s").string();
        for (const char* tolerance : sdpa_tolerances) {
            if (!sdpa) break;
            const fs::path out = dir / "sdpa.out";
            const auto seconds =
                timed_run(one_thread + "sdpa -ds " + data + " -o " + out.string() + " -p " +
                          (dir / (tolerance + std::string(".sdpa"))).string() + " -numThreads 1" + quiet);
            const auto s = seconds ? read_sdpa(out, m.sdp) : std::nullopt;
            const std::string name = std::string("SDPA ") + tolerance;
            if (s) print_row(m, order, name.c_str(), *seconds, *s);
        }
        if (dsdp) { // in the folder: it leaves a summary file where it runs
            const fs::path out = dir / "dsdp.sol";
            const auto seconds = timed_run("cd " + dir.string() + " && " + one_thread + "dsdp5 " + data + " -save " +
                                           out.string() + quiet);
            const auto s = seconds ? read_dsdp(out, m.sdp) : std::nullopt;
            if (s) print_row(m, order, "DSDP", *seconds, *s);
        }
    }
    fs::remove_all(dir);
    return 0;
}
