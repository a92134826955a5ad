#include "occlp/moments/csdp_solver.h"

#include "occlp/moments/solver_threads.h"
#include "occlp/problem/stop_request.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the child receives the same environment.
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
    case -3: return "stopped by a signal";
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
        // The pattern is a writable string because mkdtemp replaces the X's in place with the name
        // it creates.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/occlp-moments-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~private_directory()
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that may run during unwinding.
        std::filesystem::remove_all(path_, ignored);
    }
    // A second owner would remove the directory while the first still uses it.
    private_directory(const private_directory&) = delete;
    private_directory& operator=(const private_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What a stopping signal (SIGINT, SIGTERM, SIGHUP) must undo while CSDP
// runs: its process and our directory. The handler may only touch these
// (async-signal-safe: fixed buffers, kill, waitpid, unlink, rmdir), then it
// lets the signal end the program as it would have.
constexpr int stopping_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr const char* files_written[] = {"program.dat-s", "program.sol", "csdp.out"};
char directory_to_remove[4096];
char files_to_remove[3][4096 + 32];
volatile sig_atomic_t child_to_stop = 0;
// The actions in place before the handler: where the host program handles
// a signal itself (Python's interpreter, for Ctrl-C), it is handed on to
// that handler, which decides, rather than ending the program.
struct sigaction host_actions[std::size(stopping_signals)];
volatile sig_atomic_t stopped_by_signal = 0;

extern "C" void stop_and_clean(int signal)
{
    const pid_t child = child_to_stop;
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    for (const char* file : files_to_remove) unlink(file);
    rmdir(directory_to_remove);
    for (std::size_t k = 0; k < std::size(stopping_signals); ++k) {
        const struct sigaction& host = host_actions[k];
        if (stopping_signals[k] == signal && !(host.sa_flags & SA_SIGINFO) && host.sa_handler != SIG_DFL &&
            host.sa_handler != SIG_IGN) {
            child_to_stop = 0;
            stopped_by_signal = 1;
            host.sa_handler(signal);
            return;
        }
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    raise(signal); // delivered when the handler returns, with the default action
}

// The handler in place for the life of a directory, the previous actions
// back after; a signal that was ignored (nohup) stays ignored.
class cleanup_on_signal {
public:
    explicit cleanup_on_signal(const std::filesystem::path& dir)
    {
        const std::string d = dir.string();
        if (d.size() >= sizeof directory_to_remove) return;
        d.copy(directory_to_remove, d.size());
        directory_to_remove[d.size()] = '\0';
        for (std::size_t k = 0; k < std::size(files_written); ++k) {
            const std::string f = (dir / files_written[k]).string();
            f.copy(files_to_remove[k], f.size());
            files_to_remove[k][f.size()] = '\0';
        }
        struct sigaction action {};
        action.sa_handler = stop_and_clean;
        sigemptyset(&action.sa_mask);
        for (const int s : stopping_signals) sigaddset(&action.sa_mask, s);
        for (std::size_t k = 0; k < std::size(stopping_signals); ++k) {
            sigaction(stopping_signals[k], nullptr, &previous_[k]);
            host_actions[k] = previous_[k];
            if (previous_[k].sa_handler != SIG_IGN) sigaction(stopping_signals[k], &action, nullptr);
        }
        installed_ = true;
    }
    // The signals wait from here until the directory is gone (signals_held
    // lets them in): a signal between the handler's end and the removal
    // would leave the directory behind.
    ~cleanup_on_signal()
    {
        if (!installed_) return;
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : stopping_signals) sigaddset(&stopping, signal);
        sigprocmask(SIG_BLOCK, &stopping, nullptr);
        for (std::size_t k = 0; k < std::size(stopping_signals); ++k)
            sigaction(stopping_signals[k], &previous_[k], nullptr);
        child_to_stop = 0;
    }
    cleanup_on_signal(const cleanup_on_signal&) = delete;
    cleanup_on_signal& operator=(const cleanup_on_signal&) = delete;

private:
    struct sigaction previous_[std::size(stopping_signals)] {};
    bool installed_ = false;
};

// The stopping signals held while the directory and its handler are made
// and again while they are undone; the mask as it was at the end, when a
// signal that waited is delivered with nothing left to clean.
class signals_held {
public:
    signals_held()
    {
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : stopping_signals) sigaddset(&stopping, signal);
        sigprocmask(SIG_BLOCK, &stopping, &before_);
    }
    ~signals_held() { let_in(); }
    void let_in() const { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t before_;
};

// Runs csdp in the directory with `threads` BLAS threads, its output to
// csdp.out; the exit code, -2 past the deadline.
int run_csdp(const std::filesystem::path& dir, const csdp_settings& settings, int threads)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "csdp.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program = "csdp", input = "program.dat-s", output = "program.sol";
    char* const arguments[] = {program.data(), input.data(), output.data(), nullptr};
    std::vector<std::string> environment = solver_environment(environ, threads);
    std::vector<char*> environment_entries;
    for (std::string& entry : environment) environment_entries.push_back(entry.data());
    environment_entries.push_back(nullptr);
    // The stopping signals wait while the child starts, so that the handler
    // knows it; the child gets the mask as it was.
    sigset_t stopping, before;
    sigemptyset(&stopping);
    for (const int signal : stopping_signals) sigaddset(&stopping, signal);
    sigprocmask(SIG_BLOCK, &stopping, &before);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "csdp", &actions, &attributes, arguments, environment_entries.data());
    if (spawned == 0) child_to_stop = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("CSDP (the program csdp) was not found");
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    csdp_output_reader written((dir / "csdp.out").string());
    auto next_look = start;
    const auto look = [&] {
        if (std::optional<sdp_iterate> at = written.latest()) {
            at->seconds = elapsed();
            settings.observer(*at);
        }
    };
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            child_to_stop = 0;
            if (settings.observer) look(); // where it ended
            break;
        }
        if (done < 0 && stopped_by_signal) break;
        if (done < 0) throw std::runtime_error("lost the CSDP process");
        // Its output a few times a second: a line that changes faster
        // cannot be read.
        if (settings.observer && std::chrono::steady_clock::now() >= next_look) {
            next_look += std::chrono::milliseconds(200);
            look();
        }
        if (elapsed() > settings.seconds || stop_requested()) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            child_to_stop = 0;
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stopped_by_signal) {
        stopped_by_signal = 0;
        return -3;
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
    // The file lists entries sparsely, so whatever it omits stays 0.
    for (const int n : sdp.block_sizes) s.gram.emplace_back(n, std::vector<double>(n, 0.0));
    int matrix = 0, block = 0, i = 0, j = 0;
    double v = 0.0;
    while (in >> matrix >> block >> i >> j >> v) {
        if (matrix != 2) continue;
        if (block < 1 || block > static_cast<int>(s.gram.size())) throw std::runtime_error("CSDP's solution names no block");
        symmetric_matrix& X = s.gram[block - 1];
        const int n = static_cast<int>(X.size());
        if (i < 1 || j < 1 || i > n || j > n) throw std::runtime_error("CSDP's solution is outside its block");
        // Indices in the file count from 1 and one entry serves both triangles: "2 1 1 3 0.5" sets
        // [0][2] and [2][0] of the first block.
        X[i - 1][j - 1] = X[j - 1][i - 1] = v;
    }
}

} // namespace

sdp_solution solve_with_csdp(const semidefinite_program& sdp, const csdp_settings& settings)
{
    const signals_held held;
    private_directory dir;
    const cleanup_on_signal cleanup(dir.path());
    held.let_in();
    {
        std::ofstream out(dir.path() / "program.dat-s");
        write_sdpa(out, sdp);
        if (!out) throw std::runtime_error("cannot write the semidefinite program");
    }
    sdp_solution s;
    s.threads = settings.threads > 0 ? settings.threads
                                     : solver_threads(0, std::getenv("OPENBLAS_NUM_THREADS"), current_machine_load(),
                                                      settings.sweep_ranks);
    // The observer sees the program's values, the constant added.
    csdp_settings run = settings;
    if (settings.observer)
        run.observer = [&settings, &sdp](sdp_iterate at) {
            at.primal += sdp.objective_constant;
            at.dual += sdp.objective_constant;
            settings.observer(at);
        };
    s.code = run_csdp(dir.path(), run, s.threads);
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
