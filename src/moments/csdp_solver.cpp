#include "occlp/moments/csdp_solver.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace occlp {

std::string csdp_status(int code)
{
    switch (code) {
    case 0: return "solved";
    case 1: return "the program is primal infeasible (the moment problem has no bounded solution)";
    case 2: return "the program is dual infeasible (no measures satisfy the rows: no admissible trajectory?)";
    case 3: return "solved to less than full accuracy";
    case 4: return "CSDP reached its iteration limit";
    case 5: return "CSDP stuck at the edge of primal feasibility";
    case 6: return "CSDP stuck at the edge of dual infeasibility";
    case 7: return "CSDP made no progress";
    case 8: return "CSDP found a singular matrix";
    case 9: return "CSDP met NaN or infinity";
    case -2: return "the time limit passed";
    default: return "CSDP failed (exit code " + std::to_string(code) + ")";
    }
}

namespace {

// A directory of our own, removed with everything in it when done.
class private_directory {
public:
    private_directory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/occlp-moments-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~private_directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    private_directory(const private_directory&) = delete;
    private_directory& operator=(const private_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs csdp in the directory, its output to csdp.out; the exit code, -2 past
// the deadline.
int run_csdp(const std::filesystem::path& dir, double seconds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "csdp.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = "csdp", input = "program.dat-s", output = "program.sol";
    char* const arguments[] = {program.data(), input.data(), output.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "csdp", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("CSDP (the program csdp) was not found");
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0) throw std::runtime_error("lost the CSDP process");
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void read_solution(const std::filesystem::path& file, const semidefinite_program& sdp, sdp_solution& s)
{
    std::ifstream in(file);
    if (!in) throw std::runtime_error("CSDP wrote no solution");
    s.z.assign(sdp.variables, 0.0);
    for (double& v : s.z)
        if (!(in >> v)) throw std::runtime_error("CSDP's solution is short");
    for (const int n : sdp.block_sizes) s.gram.emplace_back(n, std::vector<double>(n, 0.0));
    int matrix = 0, block = 0, i = 0, j = 0;
    double v = 0.0;
    while (in >> matrix >> block >> i >> j >> v) {
        if (matrix != 2) continue;
        if (block < 1 || block > static_cast<int>(s.gram.size())) throw std::runtime_error("CSDP's solution names no block");
        symmetric_matrix& X = s.gram[block - 1];
        const int n = static_cast<int>(X.size());
        if (i < 1 || j < 1 || i > n || j > n) throw std::runtime_error("CSDP's solution is outside its block");
        X[i - 1][j - 1] = X[j - 1][i - 1] = v;
    }
}

} // namespace

sdp_solution solve_with_csdp(const semidefinite_program& sdp, double seconds)
{
    private_directory dir;
    {
        std::ofstream out(dir.path() / "program.dat-s");
        write_sdpa(out, sdp);
        if (!out) throw std::runtime_error("cannot write the semidefinite program");
    }
    sdp_solution s;
    s.code = run_csdp(dir.path(), seconds);
    s.status = csdp_status(s.code);
    if (s.says_infeasible()) {
        try {
            read_solution(dir.path() / "program.sol", sdp, s);
        } catch (const std::runtime_error&) {
            s.gram.clear(); // no ray to check: the infeasibility stays CSDP's word
        }
        return s;
    }
    if (!s.usable()) return s;
    read_solution(dir.path() / "program.sol", sdp, s);
    s.value = sdp.objective_constant;
    for (int k = 0; k < sdp.variables; ++k) s.value += sdp.objective[k] * s.z[k];
    return s;
}

} // namespace occlp
