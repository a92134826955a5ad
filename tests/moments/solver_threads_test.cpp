// The SDP solver's thread count: who wins between the option, the user's
// environment and the machine's load, and what the child's environment then
// says.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/moments/solver_threads.h"

using namespace occlp;

namespace {

struct thread_case {
    const char* what;
    // 0 means no count was asked for, which leaves the choice to the user's setting, then the
    // sweep, then the load.
    int asked;
    const char* user_setting; // OPENBLAS_NUM_THREADS, null where unset
    // Cores first, then the load average.
    machine_load load;
    // 1 means no sweep; with more ranks, each gets one thread unless the option or the user's
    // setting gives a count.
    int sweep_ranks;
    int expected;
};

TEST(SolverThreads, OptionThenUserSettingThenFreeCores)
{
    // The automatic count is the cores less the rounded load, and at least one: {8, 4.6} rounds to
    // 5 busy cores and leaves 3, while {8, 11.0} would go below zero and gives 1.
    const thread_case cases[] = {
        {"idle machine: every core", 0, nullptr, {8, 0.1}, 1, 8},
        {"half loaded: the free half", 0, nullptr, {8, 4.2}, 1, 4},
        {"load rounds to the nearest core", 0, nullptr, {8, 4.6}, 1, 3},
        {"busy machine: one", 0, nullptr, {8, 11.0}, 1, 1},
        {"fully loaded: one", 0, nullptr, {15, 15.0}, 1, 1},
        {"one core", 0, nullptr, {1, 0.0}, 1, 1},
        {"sweep ranks: one each", 0, nullptr, {16, 0.0}, 4, 1},
        {"a sweep of one rank is no sweep", 0, nullptr, {16, 0.0}, 1, 16},
        {"user's OPENBLAS_NUM_THREADS over the load", 0, "3", {8, 0.0}, 1, 3},
        {"user's setting over the sweep", 0, "2", {8, 0.0}, 4, 2},
        {"the option over the user's setting", 5, "2", {8, 0.0}, 1, 5},
        {"the option over a busy machine", 4, nullptr, {8, 20.0}, 1, 4},
        {"the option over the sweep", 2, nullptr, {8, 0.0}, 4, 2},
        {"an empty user setting is none", 0, "", {8, 6.0}, 1, 2},
        {"a user setting that is not a count is none", 0, "four", {8, 6.0}, 1, 2},
        {"nor is a zero", 0, "0", {8, 0.0}, 1, 8},
        {"nor a count with more after it", 0, "2x", {8, 0.0}, 1, 8},
    };
    for (const thread_case& c : cases)
        EXPECT_EQ(solver_threads(c.asked, c.user_setting, c.load, c.sweep_ranks), c.expected) << c.what;
}

TEST(SolverThreads, TheMachineReadsAsSomeCores)
{
    // The reading is live and differs from run to run, so only its bounds can be checked.
    const machine_load load = current_machine_load();
    EXPECT_GE(load.cores, 1);
    EXPECT_GE(load.load_average, 0.0);
    const int threads = automatic_threads(load);
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, load.cores);
}

// The entries point into the strings of parent, which is taken by value so that they are writable
// and outlive the call.
std::vector<std::string> environment_of(std::vector<std::string> parent, int threads)
{
    std::vector<char*> entries;
    for (std::string& entry : parent) entries.push_back(entry.data());
    // A null pointer ends the list, as in environ; for an empty parent it is the only entry.
    entries.push_back(nullptr);
    return solver_environment(entries.data(), threads);
}

TEST(SolverThreads, TheChildEnvironmentSaysTheCountOnce)
{
    // The last name merely begins with OPENBLAS_NUM_THREADS: it must survive, so names have to be
    // compared whole, up to the equals sign.
    const std::vector<std::string> with_ours{"PATH=/usr/bin", "OPENBLAS_NUM_THREADS=7", "HOME=/h", "OMP_NUM_THREADS=9",
                                             "OPENBLAS_NUM_THREADSX=1"};
    const std::vector<std::string> child = environment_of(with_ours, 3);
    // Kept entries stay in their order, and the two counts follow at the end.
    const std::vector<std::string> expected{"PATH=/usr/bin", "HOME=/h", "OPENBLAS_NUM_THREADSX=1",
                                            "OPENBLAS_NUM_THREADS=3", "OMP_NUM_THREADS=3"};
    EXPECT_EQ(child, expected);
    const std::vector<std::string> bare = environment_of({}, 1);
    EXPECT_EQ(bare, (std::vector<std::string>{"OPENBLAS_NUM_THREADS=1", "OMP_NUM_THREADS=1"}));
}

} // namespace
